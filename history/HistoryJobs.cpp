#include "history/HistoryJobs.h"

#include "codec/CompressionTypes.h"
#include "history/HistoryNames.h"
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

// A writer that was killed leaves its temporary file; none takes a day.
// Only the temporary files of history files go, and only regular files.
void RemoveStaleTemporaryFiles(const WCHAR* pszFolder)
{
    const int64_t nLimit = (TzCurrentTime() - HISTORY_DAY_SECONDS) * 1000000000;
    CFileSearch search;
    if (!search.FindFirst((TzString(pszFolder) + TZTEXT("*") + TRANSCODE_TEMP_SUFFIX).c_str()))
        return;
    do {
        TzString target, other;
        if (!TranscodeTempTarget(search.GetFileName(), &target) ||
            !(ChangeHistoryExtension(target.c_str(), HISTORY_EXT_PLAIN, HISTORY_EXT_PLAIN, &other) ||
              ChangeHistoryExtension(target.c_str(), HISTORY_EXT_COMPRESSED, HISTORY_EXT_COMPRESSED, &other)))
            continue;
        const TzString path = TzString(pszFolder) + search.GetFileName();
        TzFileInfo info;
        if (TzGetFileInfo(path.c_str(), &info, FALSE) && info.nKind == TZ_FILE_REGULAR && info.nModified < nLimit)
            TzDeleteFile(path.c_str());
    } while (search.FindNext());
}

// Deletes the history file if it is still the one compressed: the same
// file, not written to nor cut since it was opened, and no link.
void DeleteIfUnchanged(const TzString& source, const TzFileInfo& compressed, HistoryFileEvent& event)
{
    TzFileInfo now;
    if (!TzGetFileInfo(source.c_str(), &now, FALSE) || !TzSameFileState(now, compressed)) {
        event.nOutcome = HISTORY_FAILED;
        event.nKeep = HISTORY_KEEP_CHANGED;
        return;
    }
    event.nOutcome = HISTORY_DONE;
    if (!TzDeleteFile(source.c_str()))
        event.lDeleteError = TzLastOsError();
}

// What a rehearsal reports of a file the job would transcode.
void Rehearsed(HistoryFileEvent& event, bool bArchiveSame)
{
    event.nOutcome = HISTORY_DONE;
    event.bRehearsed = true;
    event.bArchiveSame = bArchiveSame;
    event.bReplaces = !bArchiveSame && TzPathExists(event.pszTarget);
}

// The job's transcoder, the plain one when none is given; a real run first
// clears the temporary files that killed writers left in the folder.
CHistoryTranscoder& JobTranscoder(const HistoryJobRecord& job, CHistoryTranscoder* pTranscoder,
                                  CHistoryTranscoder& direct)
{
    CHistoryTranscoder& transcoder = pTranscoder ? *pTranscoder : direct;
    transcoder.m_pControl = job.pControl;
    if (!transcoder.Rehearses())
        RemoveStaleTemporaryFiles(job.pszPath);
    return transcoder;
}

int64_t ResolveNow(int64_t nNow)
{
    return nNow == HISTORY_NOW_CLOCK ? TzCurrentTime() : nNow;
}

} // namespace

const WCHAR* HistoryKeepText(HistoryKeepReason nKeep)
{
    switch (nKeep) {
    case HISTORY_KEEP_NONE:
        break;
    case HISTORY_KEEP_CHANGED:
        return TZTEXT("changed while it was compressed; kept");
    case HISTORY_KEEP_ARCHIVE_MORE:
        return TZTEXT("the existing archive holds more data; both kept");
    case HISTORY_KEEP_NOT_REGULAR:
        return TZTEXT("not a regular file (a link?); left alone");
    }
    return TZTEXT("");
}

TranscodeArchiveVerdict CompareHistoryArchive(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult)
{
    TzFileInfo archive, plain;
    if (!TzGetFileInfo(pszTarget, &archive, FALSE) || archive.nKind != TZ_FILE_REGULAR ||
        !TzGetFileInfo(pszSource, &plain, TRUE))
        return TRANSCODE_ARCHIVE_UNUSABLE;
    const TranscodeArchiveVerdict nVerdict = TranscodeCompareArchive(pszTarget, pszSource);
    if (nVerdict == TRANSCODE_ARCHIVE_MORE || nVerdict == TRANSCODE_ARCHIVE_SAME) {
        *pResult = TranscodeResult();
        pResult->sourceInfo = plain;
        pResult->nSourceBytes = pResult->nDataBytes = plain.nSize;
        pResult->nTargetBytes = archive.nSize;
    }
    return nVerdict;
}

BOOL CompressHistoryFile(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                         TranscodeResult* pResult, CTranscodeControl* pControl)
{
    *pVerdict = CompareHistoryArchive(pszSource, pszTarget, pResult);
    if (*pVerdict == TRANSCODE_ARCHIVE_MORE || *pVerdict == TRANSCODE_ARCHIVE_SAME)
        return FALSE;
    return TranscodeFileEx(pszSource, pszTarget, COMPRESS_LZW, pResult, 1, TRANSCODE_REPLACE, pControl);
}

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
    CHistoryTranscoder direct;
    pTranscoder = &JobTranscoder(job, pTranscoder, direct);
    const bool bRehearse = pTranscoder->Rehearses();
    const int64_t nMaxAge = (int64_t)job.nDays * HISTORY_DAY_SECONDS;

    CFileSearch search;
    if (!search.FindFirst((TzString(job.pszPath) + szPattern).c_str()))
        return HISTORY_JOB_DONE;
    do {
        if (TranscodeControlOf(job.pControl).IsStopRequested())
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
        event.nOutcome = HISTORY_FAILED;
        // A link is never followed into a deletion, nor read: only the
        // folder's own regular files are history files.
        TzFileInfo seen;
        if (TzGetFileInfo(source.c_str(), &seen, FALSE) && seen.nKind != TZ_FILE_REGULAR) {
            event.nKeep = HISTORY_KEEP_NOT_REGULAR;
            Report(pObserver, event);
            continue;
        }
        // TRUE means the compressed file is complete, on the disk and under
        // its final name; only then may the history file go.
        TranscodeArchiveVerdict nVerdict = TRANSCODE_ARCHIVE_UNUSABLE;
        const BOOL bOk = pTranscoder->Compress(source.c_str(), target.c_str(), &nVerdict, &result);
        // History files only grow during their day: a shorter one is not
        // the newer truth, and the archive stays with it.
        if (nVerdict == TRANSCODE_ARCHIVE_MORE)
            event.nKeep = HISTORY_KEEP_ARCHIVE_MORE;
        else if ((bOk || nVerdict == TRANSCODE_ARCHIVE_SAME) && bRehearse)
            Rehearsed(event, nVerdict == TRANSCODE_ARCHIVE_SAME);
        else if (bOk || nVerdict == TRANSCODE_ARCHIVE_SAME)
            DeleteIfUnchanged(source, result.sourceInfo, event);
        Report(pObserver, event);
    } while (search.FindNext());
    search.Close();
    return HISTORY_JOB_DONE;
}

HistoryOutcome ExpandHistoryFile(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult,
                                 CTranscodeControl* pControl)
{
    if (TzPathExists(pszTarget))
        return HISTORY_SKIPPED;
    // One that appears while the file is expanded is left as well.
    TranscodeResult localResult;
    TranscodeResult& result = pResult ? *pResult : localResult;
    if (TranscodeFileEx(pszSource, pszTarget, COMPRESS_NONE, &result, 1, TRANSCODE_NO_REPLACE, pControl))
        return HISTORY_DONE;
    return result.nFailure == TRANSCODE_TARGET_EXISTS ? HISTORY_SKIPPED : HISTORY_FAILED;
}

BOOL CHistoryTranscoder::Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                                  TranscodeResult* pResult)
{
    return CompressHistoryFile(pszSource, pszTarget, pVerdict, pResult, m_pControl);
}

HistoryOutcome CHistoryTranscoder::Expand(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult)
{
    return ExpandHistoryFile(pszSource, pszTarget, pResult, m_pControl);
}

HistoryJobResult DecompressHistoryRange(HistoryJobRecord& job, CHistoryObserver* pObserver, int64_t nNow,
                                        CHistoryTranscoder* pTranscoder)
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
    CHistoryTranscoder direct;
    pTranscoder = &JobTranscoder(job, pTranscoder, direct);
    const bool bRehearse = pTranscoder->Rehearses();

    for (int nDay = 0; nDay < job.nDays; ++nDay, t = NextHistoryDay(t)) {
        WCHAR szPattern[HISTORY_PATTERN_CHARS];
        if (!HistoryPattern(job.nGroup, t, szPattern, HISTORY_PATTERN_CHARS))
            return Stop(pObserver, HISTORY_STOP_YEAR, job.pszStartDate);
        CFileSearch search;
        if (!search.FindFirst((TzString(job.pszPath) + szPattern).c_str()))
            return Stop(pObserver, HISTORY_STOP_DAY_EMPTY, szPattern);
        do {
            if (TranscodeControlOf(job.pControl).IsStopRequested())
                return HISTORY_JOB_STOPPED;
            const WCHAR* pszName = search.GetFileName();
            TzString target;
            if (!FoundCounterpart(pObserver, pszName, HISTORY_EXT_COMPRESSED, HISTORY_EXT_PLAIN, &target))
                continue;
            const TzString source = TzString(job.pszPath) + pszName;
            target = TzString(job.pszPath) + target;
            TranscodeResult result;
            HistoryFileEvent event = TranscodeEvent(pszName, source, target, &result);
            // The step itself skips a history file that is there already: a
            // file expanded ahead by the parallel job is not taken for one.
            event.nOutcome = pTranscoder->Expand(source.c_str(), target.c_str(), &result);
            if (event.nOutcome == HISTORY_SKIPPED) {
                Skip(pObserver, pszName, HISTORY_SKIP_EXISTS);
                continue;
            }
            if (event.nOutcome == HISTORY_DONE && bRehearse)
                Rehearsed(event, false);
            Report(pObserver, event);
        } while (search.FindNext());
        search.Close();
    }
    return HISTORY_JOB_DONE;
}
