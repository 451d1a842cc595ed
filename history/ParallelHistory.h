// The batch jobs on a history folder, several files at a time: the tool's
// "history compress --jobs N" and "history expand --jobs N". The plug-in's
// own jobs stay serial.
#pragma once

#include "history/HistoryJobs.h"

// As CompressAgedHistory and DecompressHistoryRange, with up to nJobs files
// transcoded at once (1 or less: one at a time). The same files are written
// and deleted, and the observer hears the same events in the same order, as
// from the serial job: a first pass of the job (HistoryPlan.h) lists the
// files it would transcode and touches nothing; nJobs threads transcode them
// ahead in that order; then the job runs for real on the calling thread,
// taking each file's result in turn as it would have transcoded it, deleting
// the history file (compression) and reporting. Compressed files may be
// complete before the job has deleted their history files, where one at a
// time has at most one.
//
// Should the folder change between the two passes (the host adding or
// removing files), the job waits for the files the threads have in hand and
// goes on one file at a time from the first file that differs; a file done
// ahead is reported as it was done when the job reaches it, and one the job
// then does not reach stays (a compressed file beside its history file, or
// an expanded history file).
HistoryJobResult CompressAgedHistoryParallel(HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs,
                                             int64_t nNow = HISTORY_NOW_CLOCK);
HistoryJobResult DecompressHistoryRangeParallel(HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs,
                                                int64_t nNow = HISTORY_NOW_CLOCK);
