#include "history/HistoryJobs.h"

#include "codec/CompressionTypes.h"
#include "history/HistoryNames.h"
#include "transcode/JobStop.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

namespace {

constexpr size_t HISTORY_PATTERN_CHARS = 64;

HistoryJobResult Stop(CHistoryObserver* pObserver, HistoryStopReason nReason, const WCHAR* pszDetail)
{
    if (pObserver)
        pObserver->OnStop(nReason, pszDetail ? pszDetail : TZTEXT(""));
    return HISTORY_JOB_STOPPED;
}

HistoryJobResult StopWithNumber(CHistoryObserver* pObserver, HistoryStopReason nReason, int nValue)
{
    WCHAR sz[16];
    TzFormat(sz, 16, "%d", nValue);
    return Stop(pObserver, nReason, sz);
}

void Report(CHistoryObserver* pObserver, HistoryFileEvent& event)
{
    if (pObserver)
        pObserver->OnFile(event);
}

void Skip(CHistoryObserver* pObserver, const WCHAR* pszName, HistorySkipReason nSkip)
{
    HistoryFileEvent event;
    event.nSkip = nSkip;
    event.pszName = pszName;
    Report(pObserver, event);
}

// The counterpart of a found file's name (the other extension), or FALSE
// after the observer heard that the extension is not exactly the job's.
bool FoundCounterpart(CHistoryObserver* pObserver, const WCHAR* pszName, const WCHAR* pszFrom, const WCHAR* pszTo,
                      TzString* pTarget)
{
    if (ChangeHistoryExtension(pszName, pszFrom, pszTo, pTarget))
        return true;
    Skip(pObserver, pszName, HISTORY_SKIP_EXTENSION);
    return false;
}

HistoryFileEvent TranscodeEvent(const WCHAR* pszName, const TzString& source, const TzString& target,
                                TranscodeResult* pResult)
{
    HistoryFileEvent event;
    event.pszName = pszName;
    event.pszSource = source.c_str();
    event.pszTarget = target.c_str();
    event.pResult = pResult;
    return event;
}

// Both jobs take the folder with its separator, added to the record itself.
// Either separator counts as present. FALSE for an empty folder, which the
// separator would turn into the root, or one without room for it.
BOOL PrepareFolder(HistoryJobRecord& job)
{
    const size_t n = TzStrLen(job.pszPath);
    if (n == 0)
        return FALSE;
    if (job.pszPath[n - 1] == '/' || job.pszPath[n - 1] == '\\')
        return TRUE;
    if (n + 2 > job.nPathChars)
        return FALSE;
    job.pszPath[n] = TZ_PATH_SEPARATOR;
    job.pszPath[n + 1] = 0;
    return TRUE;
}

int64_t ResolveNow(int64_t nNow)
{
    return nNow == HISTORY_NOW_CLOCK ? TzCurrentTime() : nNow;
}

} // namespace

HistoryJobResult CompressAgedHistory(HistoryJobRecord& job, CHistoryObserver* pObserver, int64_t nNow,
                                     CHistoryTranscoder* pTranscoder)
{
    nNow = ResolveNow(nNow);
    // Days 0 would compress nothing, and negative days every file up to now,
    // including the one the host is writing.
    if (job.nDays <= 0)
        return StopWithNumber(pObserver, HISTORY_STOP_DAYS, job.nDays);
    WCHAR szPattern[HISTORY_PATTERN_CHARS];
    if (!AgedHistoryPattern(job.nGroup, szPattern, HISTORY_PATTERN_CHARS))
        return StopWithNumber(pObserver, HISTORY_STOP_GROUP, job.nGroup);
    if (!PrepareFolder(job))
        return Stop(pObserver, HISTORY_STOP_FOLDER, job.pszPath);
    const int64_t nMaxAge = (int64_t)job.nDays * HISTORY_DAY_SECONDS;

    CFileSearch search;
    if (!search.FindFirst((TzString(job.pszPath) + szPattern).c_str()))
        return HISTORY_JOB_DONE;
    do {
        if (IsJobStopRequested())
            return HISTORY_JOB_STOPPED;
        const WCHAR* pszName = search.GetFileName();
        TzString target;
        if (!FoundCounterpart(pObserver, pszName, HISTORY_EXT_PLAIN, HISTORY_EXT_COMPRESSED, &target))
            continue;
        const HistoryDate date = DateFromHistoryName(pszName);
        int64_t t;
        if (!LocalMidnight(date, nNow, &t)) {
            Skip(pObserver, pszName, HISTORY_SKIP_NO_DATE);
            continue;
        }
        if (nNow - t <= nMaxAge) {
            Skip(pObserver, pszName, HISTORY_SKIP_TOO_RECENT);
            continue;
        }
        // On the day that ends daylight saving time a one-day limit can be
        // passed before the day is over; tomorrow's file is taken a year
        // back by LocalMidnight and passes any limit below a year.
        if (IsLiveHistoryDate(date, nNow)) {
            Skip(pObserver, pszName, HISTORY_SKIP_LIVE);
            continue;
        }
        const TzString source = TzString(job.pszPath) + pszName;
        target = TzString(job.pszPath) + target;

        TranscodeResult result;
        HistoryFileEvent event = TranscodeEvent(pszName, source, target, &result);
        // TRUE means the compressed file is complete, on the disk and under
        // its final name; only then may the history file go.
        if (pTranscoder ? pTranscoder->Transcode(source.c_str(), target.c_str(), COMPRESS_LZW, &result)
                        : TranscodeFileEx(source.c_str(), target.c_str(), COMPRESS_LZW, &result)) {
            event.nOutcome = HISTORY_DONE;
            if (!TzDeleteFile(source.c_str()))
                event.lDeleteError = TzLastOsError();
        } else {
            event.nOutcome = HISTORY_FAILED;
        }
        Report(pObserver, event);
    } while (search.FindNext());
    search.Close();
    return HISTORY_JOB_DONE;
}

HistoryJobResult DecompressHistoryRange(HistoryJobRecord& job, CHistoryObserver* pObserver, int64_t nNow)
{
    nNow = ResolveNow(nNow);
    HistoryDate date;
    if (!DateFromText(job.pszStartDate, &date))
        return Stop(pObserver, HISTORY_STOP_DATE_SHORT, job.pszStartDate);
    int64_t t;
    if (!LocalMidnight(date, nNow, &t))
        return Stop(pObserver, HISTORY_STOP_DATE_INVALID, job.pszStartDate);
    // Negative days would run on until a day without files: refused.
    if (job.nDays <= 0)
        return StopWithNumber(pObserver, HISTORY_STOP_DAYS, job.nDays);
    if (job.nGroup > HISTORY_MAX_GROUP)
        return StopWithNumber(pObserver, HISTORY_STOP_GROUP, job.nGroup);
    if (!PrepareFolder(job))
        return Stop(pObserver, HISTORY_STOP_FOLDER, job.pszPath);

    for (int nDay = 0; nDay < job.nDays; ++nDay, t = NextHistoryDay(t)) {
        WCHAR szPattern[HISTORY_PATTERN_CHARS];
        if (!HistoryPattern(job.nGroup, t, szPattern, HISTORY_PATTERN_CHARS))
            return Stop(pObserver, HISTORY_STOP_YEAR, job.pszStartDate);
        CFileSearch search;
        if (!search.FindFirst((TzString(job.pszPath) + szPattern).c_str()))
            return Stop(pObserver, HISTORY_STOP_DAY_EMPTY, szPattern);
        do {
            if (IsJobStopRequested())
                return HISTORY_JOB_STOPPED;
            const WCHAR* pszName = search.GetFileName();
            TzString target;
            if (!FoundCounterpart(pObserver, pszName, HISTORY_EXT_COMPRESSED, HISTORY_EXT_PLAIN, &target))
                continue;
            const TzString source = TzString(job.pszPath) + pszName;
            target = TzString(job.pszPath) + target;
            if (TzPathExists(target.c_str())) {
                Skip(pObserver, pszName, HISTORY_SKIP_EXISTS);
                continue;
            }
            TranscodeResult result;
            HistoryFileEvent event = TranscodeEvent(pszName, source, target, &result);
            event.nOutcome = TranscodeFileEx(source.c_str(), target.c_str(), COMPRESS_NONE, &result) ? HISTORY_DONE
                                                                                                    : HISTORY_FAILED;
            Report(pObserver, event);
        } while (search.FindNext());
        search.Close();
    }
    return HISTORY_JOB_DONE;
}
