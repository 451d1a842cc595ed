// The plug-in's messages: a failure of its jobs is shown in a message box
// with the transcoder's fixed text (or the reason a history file was kept),
// one box per failed file; a job asked to stop shows nothing.
#pragma once

#include "history/HistoryJobs.h"
#include "platform/Types.h"

// Transcodes as TranscodeFileEx and shows a failure.
BOOL TranscodeFile(const WCHAR* pszSource, const WCHAR* pszTarget, int nType);

// The batch jobs' observer: shows each file that failed.
class CJobMessages : public CHistoryObserver {
public:
    void OnFile(const HistoryFileEvent& event) override;
    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override;
};
