// A batch job's first pass: the job run as a rehearsal, which lists what it
// would do with each file (transcode, replace, delete, skip and why, keep
// and why) and why it would stop, and touches nothing. The tool's --dry-run
// shows it; the parallel job hands the files it would transcode to its
// threads. It is the job's own code that decides, so the real job that
// follows on an unchanged folder does the same.
#pragma once

#include "history/HistoryJobs.h"

#include <vector>

struct HistoryPlannedFile {
    HistoryOutcome nOutcome = HISTORY_SKIPPED;
    HistorySkipReason nSkip = HISTORY_SKIP_NONE;
    HistoryKeepReason nKeep = HISTORY_KEEP_NONE;
    TzString strName;
    TzString strSource; // full paths; empty when skipped before the job handed it to its transcoder
    TzString strTarget;
    bool bTranscodes = false; // the job hands it to its transcoder
    bool bReplaces = false;
    bool bArchiveSame = false;
    TranscodeResult result; // what the rehearsal knows: the source's size
};

struct HistoryJobPlan {
    HistoryJobResult nResult = HISTORY_JOB_DONE;
    bool bStopped = false; // the job would stop early for nStop
    HistoryStopReason nStop = HISTORY_STOP_DAYS;
    TzString strStopDetail;
    std::vector<HistoryPlannedFile> files; // in the job's order
};

// The plans of CompressAgedHistory and DecompressHistoryRange for the record
// (which is left as it is) at the moment nNow (HISTORY_NOW_CLOCK: now).
HistoryJobPlan PlanAgedHistory(const HistoryJobRecord& job, int64_t nNow = HISTORY_NOW_CLOCK);
HistoryJobPlan PlanHistoryRange(const HistoryJobRecord& job, int64_t nNow = HISTORY_NOW_CLOCK);

// Tells the observer the plan's events as the rehearsal reported them, then
// why it would stop.
void ReportHistoryPlan(const HistoryJobPlan& plan, CHistoryObserver* pObserver);
