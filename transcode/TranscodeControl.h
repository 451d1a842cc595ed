// CTranscodeControl: what one call of the transcoder, or one batch job,
// heeds while it runs: whether to stop, and whom to tell how far it has
// come. Each call is given its own; a
// call given none runs under the process's control, the plug-in's: the job
// stop (JobStop.h) and the one progress listener (TranscodeProgress.h).
#pragma once

#include <cstdint>

class CTranscodeControl {
public:
    virtual ~CTranscodeControl() = default;
    // Asked between two blocks of a file and between two files of a job, on
    // the thread of the call and on the threads it starts.
    virtual bool IsStopRequested() const;
    // nDone of nTotal bytes of data transferred (nTotal 0 when unknown); on
    // the thread of the call.
    virtual void OnProgress(uint64_t nDone, uint64_t nTotal);
};

// The control of the process, for a call given none.
CTranscodeControl& ProcessTranscodeControl();

// pControl, or the process's control for null.
inline CTranscodeControl& TranscodeControlOf(CTranscodeControl* pControl)
{
    return pControl ? *pControl : ProcessTranscodeControl();
}
