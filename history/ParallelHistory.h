// Batch compression of aged history files, several files at a time: the
// tool's "history compress --jobs N". The plug-in's own job stays serial.
#pragma once

#include "history/HistoryJobs.h"

// As CompressAgedHistory, with up to nJobs files transcoded at once (1 or
// less: one at a time). The same files are written and deleted, and the
// observer hears the same events in the same order, as from
// CompressAgedHistory: a first pass of the job (PlanAgedHistory) lists the
// files it would transcode and touches nothing; threads transcode them ahead
// in that order; then the job runs for real, taking each file's result in turn as it would
// have transcoded it, deleting the history file and reporting. Up to nJobs
// compressed files may be complete before their history files are deleted,
// where one at a time has at most one.
//
// Should the folder change between the two passes (the host adding or
// removing files), the job waits for the files the threads have in hand and
// goes on one file at a time from the first file that differs; a file done
// ahead that the job then does not reach stays beside its history file.
HistoryJobResult CompressAgedHistoryParallel(HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs,
                                             int64_t nNow = HISTORY_NOW_CLOCK);
