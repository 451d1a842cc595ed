// How far the transcoding of a file has come, for a program that shows it.
// One listener for the process; the transcoder tells it after every block.
#pragma once

#include <cstdint>

class CTranscodeProgress {
public:
    virtual ~CTranscodeProgress() = default;
    // nDone of nTotal bytes of data transferred. Called on the thread that
    // transcodes.
    virtual void OnTranscodeProgress(uint64_t nDone, uint64_t nTotal) = 0;
};

// Null: nobody listens (the plug-in never sets one).
void SetTranscodeProgress(CTranscodeProgress* pListener);
void ReportTranscodeProgress(uint64_t nDone, uint64_t nTotal);
