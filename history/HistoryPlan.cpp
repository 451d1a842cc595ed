/*
 * Runs a batch job with one CHistoryPlanner as both its observer and its transcoder, so the job's
 * own decisions end up in a HistoryJobPlan. For a file it would transcode, the job calls Compress
 * or Expand, which notes the paths and judges the outcome from the files as they stand; the OnFile
 * call that follows turns this into one plan entry. The planner carries state between those two
 * calls, so they must come in that order. ReportHistoryPlan later plays the entries back to
 * another observer.
 */
#include "history/HistoryPlan.h"

#include "codec/ContainerCheck.h"
#include "platform/FileSystem.h"

namespace {

// Rehearses the job's transcodings and notes each file the job reports.
class CHistoryPlanner : public CHistoryObserver, public CHistoryTranscoder {
public:
    explicit CHistoryPlanner(HistoryJobPlan& plan) : m_plan(plan) {}

    BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                  TranscodeResult* pResult) override
    {
        // Rehearse resets the whole of *pResult, so it has to come before the comparison, which is
        // handed the same result.
        Rehearse(pszSource, pszTarget, pResult);
        *pVerdict = CompareHistoryArchive(pszSource, pszTarget, pResult);
        return HistoryVerdictCompresses(*pVerdict);
    }
    HistoryOutcome Expand(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult) override
    {
        Rehearse(pszSource, pszTarget, pResult);
        // An existing target settles the outcome before the archive is looked at, so even a
        // damaged archive counts as skipped here.
        if (TzPathExists(pszTarget))
            return HISTORY_SKIPPED;
        // The cheap check of the archive, its header against its size: one
        // the job would fail to read through fails here too.
        CContainerCheck check;
        switch (check.RunHeader(pszSource)) {
        case CONTAINER_UNREADABLE:
        case CONTAINER_HEADER_CUT:
        case CONTAINER_HEADER_EMPTY:
        case CONTAINER_PAYLOAD_SHORT:
            pResult->nFailure = TRANSCODE_READ;
            pResult->strPath = pszSource;
            pResult->lOsError = check.m_lOsError;
            pResult->nSourceType = check.m_nType;
            pResult->bSourceChecked = true;
            pResult->sourceCheck = check;
            return HISTORY_FAILED;
        default:
            return HISTORY_DONE;
        }
    }
    bool Rehearses() const override { return true; }

    void OnFile(const HistoryFileEvent& event) override
    {
        HistoryPlannedFile file;
        file.nOutcome = event.nOutcome;
        file.nSkip = event.nSkip;
        file.nKeep = event.nKeep;
        file.strName = event.pszName;
        // A file the transcoder skipped is reported without its paths.
        file.strSource = event.pszSource ? event.pszSource : m_bTranscoded ? m_strSource : TzString();
        // The flag tells whether Compress or Expand ran since the last OnFile; without it,
        // m_strTarget could still hold an earlier file's path.
        file.strTarget = event.pszTarget ? event.pszTarget : m_bTranscoded ? m_strTarget : TzString();
        file.bTranscodes = m_bTranscoded;
        file.bReplaces = event.bReplaces;
        file.bArchiveSame = event.bArchiveSame;
        // An event without a result leaves the entry's default one, so the size Rehearse found is
        // kept only when the job passes its result on.
        if (event.pResult)
            file.result = *event.pResult;
        m_plan.files.push_back(std::move(file));
        // Cleared for the next file: one skipped before it reaches the transcoder would otherwise
        // take over this file's paths and count as transcoded.
        m_bTranscoded = false;
    }
    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        m_plan.bStopped = true;
        m_plan.nStop = nReason;
        m_plan.strStopDetail = pszDetail;
    }

private:
    void Rehearse(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult)
    {
        m_bTranscoded = true;
        m_strSource = pszSource;
        m_strTarget = pszTarget;
        *pResult = TranscodeResult();
        TzFileInfo info;
        // When the query fails, the size simply keeps its default; the rehearsal goes on.
        if (TzGetFileInfo(pszSource, &info, TRUE))
            pResult->nSourceBytes = info.nSize;
    }

    HistoryJobPlan& m_plan;
    bool m_bTranscoded = false;
    TzString m_strSource, m_strTarget;
};

// The job works on a copy of the record: it adds the folder's separator to
// the path in place.
template <class Job> HistoryJobPlan Plan(const HistoryJobRecord& job, int64_t nNow, Job pfnJob)
{
    // All nPathChars characters are copied, not just the text, so the count in the copied record
    // also fits the new buffer. The buffer must live until the job returns.
    std::vector<WCHAR> path(job.pszPath, job.pszPath + job.nPathChars);
    HistoryJobRecord copy = job;
    copy.pszPath = path.data();
    HistoryJobPlan plan;
    CHistoryPlanner planner(plan);
    plan.nResult = pfnJob(copy, &planner, nNow, &planner);
    return plan;
}

} // namespace

HistoryJobPlan PlanAgedHistory(const HistoryJobRecord& job, int64_t nNow)
{
    return Plan(job, nNow, CompressAgedHistory);
}

HistoryJobPlan PlanHistoryRange(const HistoryJobRecord& job, int64_t nNow)
{
    return Plan(job, nNow, DecompressHistoryRange);
}

void ReportHistoryPlan(const HistoryJobPlan& plan, CHistoryObserver* pObserver)
{
    for (const HistoryPlannedFile& file : plan.files) {
        HistoryFileEvent event;
        event.nOutcome = file.nOutcome;
        event.nSkip = file.nSkip;
        event.nKeep = file.nKeep;
        event.pszName = file.strName.c_str();
        // The plan keeps the paths of a file its transcoder skipped, but the event leaves them
        // out, just as the job's own event did.
        const bool bPaths = file.nOutcome != HISTORY_SKIPPED && !file.strSource.empty();
        event.pszSource = bPaths ? file.strSource.c_str() : nullptr;
        event.pszTarget = bPaths ? file.strTarget.c_str() : nullptr;
        event.pResult = file.nOutcome == HISTORY_SKIPPED ? nullptr : &file.result;
        event.bRehearsed = file.nOutcome == HISTORY_DONE;
        event.bReplaces = file.bReplaces;
        event.bArchiveSame = file.bArchiveSame;
        pObserver->OnFile(event);
    }
    if (plan.bStopped)
        pObserver->OnStop(plan.nStop, plan.strStopDetail.c_str());
}
