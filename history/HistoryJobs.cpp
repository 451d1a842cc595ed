#include "history/HistoryJobs.h"

#include "codec/CompressionTypes.h"
#include "history/HistoryNames.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/System.h"

#include <atomic>

namespace {

constexpr size_t HISTORY_PATTERN_CHARS = 64;

// A history file on its way to deletion is first moved to a hidden name of
// its own, ".NAME.<process>-<count>.tarnzip-aside"; should its name be taken
// when it has to go back, it stays as "NAME.<process>-<count>.tarnzip-kept".
const WCHAR HISTORY_ASIDE_SUFFIX[] = TZTEXT(".tarnzip-aside");
const WCHAR HISTORY_KEPT_SUFFIX[] = TZTEXT(".tarnzip-kept");
constexpr size_t HISTORY_TAG_CHARS = 18; // ".xxxxxxxx-xxxxxxxx"
std::atomic<unsigned> g_nAsideCount {0};

void AsideNames(const WCHAR* pszFolder, const WCHAR* pszName, TzString* pAside, TzString* pKept)
{
    WCHAR szTag[32];
    TzFormat(szTag, 32, ".%08x-%08x", (unsigned)TzProcessId(), g_nAsideCount.fetch_add(1) + 1);
    *pAside = TzString(pszFolder) + TZTEXT(".") + pszName + szTag + HISTORY_ASIDE_SUFFIX;
    *pKept = TzString(pszFolder) + pszName + szTag + HISTORY_KEPT_SUFFIX;
}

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
// Only the temporary files of history files go, and only regular files. A
// compression writes the archive under a temporary name of its own first,
// so a temporary name may stand for another ("X.hsz.<tag>.tarnzip-partial"
// twice over).
void RemoveStaleTemporaryFiles(const WCHAR* pszFolder)
{
    const int64_t nLimit = (TzCurrentTime() - HISTORY_DAY_SECONDS) * 1000000000;
    CFileSearch search;
    if (!search.FindFirst((TzString(pszFolder) + TZTEXT("*") + TRANSCODE_TEMP_SUFFIX).c_str()))
        return;
    do {
        TzString target, other;
        if (!TranscodeTempTarget(search.GetFileName(), &target))
            continue;
        while (TranscodeTempTarget(target.c_str(), &other))
            target = other;
        if (!(ChangeHistoryExtension(target.c_str(), HISTORY_EXT_PLAIN, HISTORY_EXT_PLAIN, &other) ||
              ChangeHistoryExtension(target.c_str(), HISTORY_EXT_COMPRESSED, HISTORY_EXT_COMPRESSED, &other)))
            continue;
        const TzString path = TzString(pszFolder) + search.GetFileName();
        TzFileInfo info;
        if (TzGetFileInfo(path.c_str(), &info, FALSE) && info.nKind == TZ_FILE_REGULAR && info.nModified < nLimit)
            TzDeleteFile(path.c_str());
    } while (search.FindNext());
}

// A compression killed between moving a history file aside and deleting or
// moving it back leaves it under its hidden name: it goes back under its
// own name (or, that taken, the visible kept name), never away. A job at
// work on the same folder meanwhile then fails to delete it and reports so.
void RecoverAsideHistoryFiles(const WCHAR* pszFolder)
{
    CFileSearch search;
    if (!search.FindFirst((TzString(pszFolder) + TZTEXT(".*") + HISTORY_ASIDE_SUFFIX).c_str()))
        return;
    const size_t nSuffix = TzStrLen(HISTORY_ASIDE_SUFFIX);
    do {
        const TzString name = search.GetFileName();
        if (name.size() <= 1 + HISTORY_TAG_CHARS + nSuffix)
            continue;
        const TzString original = name.substr(1, name.size() - 1 - HISTORY_TAG_CHARS - nSuffix);
        const TzString tag = name.substr(1 + original.size(), HISTORY_TAG_CHARS);
        TzString same;
        if (tag[0] != '.' || !ChangeHistoryExtension(original.c_str(), HISTORY_EXT_PLAIN, HISTORY_EXT_PLAIN, &same))
            continue;
        const TzString aside = TzString(pszFolder) + name;
        TzFileInfo info;
        if (!TzGetFileInfo(aside.c_str(), &info, FALSE) || info.nKind != TZ_FILE_REGULAR)
            continue;
        if (!TzRenameNoReplace(aside.c_str(), (TzString(pszFolder) + original).c_str()) &&
            TzIsExistsError(TzLastOsError()))
            TzRenameNoReplace(aside.c_str(), (TzString(pszFolder) + original + tag + HISTORY_KEPT_SUFFIX).c_str());
    } while (search.FindNext());
}

// Deletes the history file if it is still the one compressed (the same
// file, not written to nor cut since it was opened, and no link) and no
// other program holds it open.
void DeleteIfUnchanged(const WCHAR* pszFolder, const TzString& source, const TzFileInfo& compressed,
                       HistoryFileEvent& event, TzString* pKept)
{
    TzString aside;
    AsideNames(pszFolder, event.pszName, &aside, pKept);
    event.nOutcome = HISTORY_FAILED;
    switch (TzDeleteIfUnused(source.c_str(), aside.c_str(), pKept->c_str(), compressed)) {
    case TZ_GUARD_DONE:
        event.nOutcome = HISTORY_DONE;
        break;
    case TZ_GUARD_CHANGED:
        event.nKeep = HISTORY_KEEP_CHANGED;
        break;
    case TZ_GUARD_IN_USE:
        event.nKeep = HISTORY_KEEP_IN_USE;
        break;
    case TZ_GUARD_MOVED:
        event.nKeep = HISTORY_KEEP_MOVED;
        event.pszKeptAs = pKept->c_str();
        break;
    case TZ_GUARD_FAILED:
        event.nOutcome = HISTORY_DONE;
        event.lDeleteError = TzLastOsError();
        break;
    }
}

// Why a job keeps the archive there beside the history file.
HistoryKeepReason ArchiveKeepReason(TranscodeArchiveVerdict nVerdict)
{
    switch (nVerdict) {
    case TRANSCODE_ARCHIVE_MORE:
        return HISTORY_KEEP_ARCHIVE_MORE;
    case TRANSCODE_ARCHIVE_OTHER:
        return HISTORY_KEEP_ARCHIVE_OTHER;
    case TRANSCODE_ARCHIVE_UNUSABLE:
        return HISTORY_KEEP_ARCHIVE_DAMAGED;
    case TRANSCODE_ARCHIVE_CHANGED:
        return HISTORY_KEEP_ARCHIVE_CHANGED;
    default:
        return HISTORY_KEEP_NONE;
    }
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
    if (!transcoder.Rehearses()) {
        RemoveStaleTemporaryFiles(job.pszPath);
        RecoverAsideHistoryFiles(job.pszPath);
    }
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
    case HISTORY_KEEP_ARCHIVE_OTHER:
        return TZTEXT("the existing archive holds other data; both kept");
    case HISTORY_KEEP_ARCHIVE_DAMAGED:
        return TZTEXT("the existing archive is damaged or unreadable; both kept");
    case HISTORY_KEEP_ARCHIVE_CHANGED:
        return TZTEXT("the archive or the history file changed while they were compared; both kept");
    case HISTORY_KEEP_IN_USE:
        return TZTEXT("compressed, but in use by another program; kept");
    case HISTORY_KEEP_MOVED:
        return TZTEXT("compressed, but in use or changed, and its name was taken meanwhile; kept under another name");
    }
    return TZTEXT("");
}

namespace {

// pArchive: the archive as compared; pPlain: the history file before.
TranscodeArchiveVerdict CompareArchive(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult,
                                       TzFileInfo* pArchive, TzFileInfo* pPlain)
{
    if (!TzGetFileInfo(pszSource, pPlain, TRUE))
        return TRANSCODE_ARCHIVE_NO_PLAIN;
    const TranscodeArchiveVerdict nVerdict = TranscodeCompareArchive(pszTarget, pszSource, pArchive);
    if (nVerdict == TRANSCODE_ARCHIVE_MORE || nVerdict == TRANSCODE_ARCHIVE_SAME) {
        *pResult = TranscodeResult();
        pResult->sourceInfo = *pPlain;
        pResult->nSourceBytes = pResult->nDataBytes = pPlain->nSize;
        pResult->nTargetBytes = pArchive->nSize;
    }
    return nVerdict;
}

BOOL FailPlacing(TranscodeResult* pResult, const WCHAR* pszTarget, long lOsError)
{
    pResult->nFailure = TRANSCODE_WRITE;
    pResult->strPath = pszTarget;
    pResult->lOsError = lOsError;
    return FALSE;
}

} // namespace

bool HistoryVerdictCompresses(TranscodeArchiveVerdict nVerdict)
{
    return nVerdict == TRANSCODE_ARCHIVE_LESS || nVerdict == TRANSCODE_ARCHIVE_NONE ||
           nVerdict == TRANSCODE_ARCHIVE_NOT_FILE || nVerdict == TRANSCODE_ARCHIVE_NO_PLAIN;
}

TranscodeArchiveVerdict CompareHistoryArchive(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult)
{
    TzFileInfo archive, plain;
    return CompareArchive(pszSource, pszTarget, pResult, &archive, &plain);
}

BOOL CompressHistoryFile(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                         TranscodeResult* pResult, CTranscodeControl* pControl)
{
    TzFileInfo archive, plain;
    *pVerdict = CompareArchive(pszSource, pszTarget, pResult, &archive, &plain);
    if (!HistoryVerdictCompresses(*pVerdict))
        return FALSE;
    // A link is replaced as a name, and a folder or device refused, as
    // every destination is.
    if (*pVerdict == TRANSCODE_ARCHIVE_NOT_FILE)
        return TranscodeFileEx(pszSource, pszTarget, COMPRESS_LZW, pResult, 1, TRANSCODE_REPLACE, pControl);
    // Written in full under a name of its own, then put in place only under
    // the rule the comparison gave: into a free name, or over the archive
    // compared and no other.
    const TzString stage = TranscodeTempPath(pszTarget);
    if (!TranscodeFileEx(pszSource, stage.c_str(), COMPRESS_LZW, pResult, 1, TRANSCODE_REPLACE, pControl)) {
        if (pResult->strPath == stage)
            pResult->strPath = pszTarget;
        return FALSE;
    }
    const TzFileInfo& read = pResult->sourceInfo;
    if (*pVerdict == TRANSCODE_ARCHIVE_LESS && (!TzSameFile(read, plain) || read.nSize < plain.nSize)) {
        TzDeleteFile(stage.c_str());
        *pVerdict = TRANSCODE_ARCHIVE_CHANGED;
        return FALSE;
    }
    if (*pVerdict == TRANSCODE_ARCHIVE_LESS) {
        switch (TzReplaceIfUnchanged(stage.c_str(), pszTarget, archive)) {
        case TZ_GUARD_DONE:
            return TRUE;
        case TZ_GUARD_FAILED:
            // The temporary name may hold the archive now: it stays for the
            // jobs' cleanup.
            return FailPlacing(pResult, pszTarget, TzLastOsError());
        default:
            TzDeleteFile(stage.c_str());
            *pVerdict = TRANSCODE_ARCHIVE_CHANGED;
            return FALSE;
        }
    }
    if (TzRenameNoReplace(stage.c_str(), pszTarget))
        return TRUE;
    const long lOsError = TzLastOsError();
    TzDeleteFile(stage.c_str());
    if (TzIsExistsError(lOsError)) {
        *pVerdict = TRANSCODE_ARCHIVE_CHANGED;
        return FALSE;
    }
    return FailPlacing(pResult, pszTarget, lOsError);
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
        TranscodeArchiveVerdict nVerdict = TRANSCODE_ARCHIVE_NONE;
        const BOOL bOk = pTranscoder->Compress(source.c_str(), target.c_str(), &nVerdict, &result);
        // History files only grow during their day: an archive is replaced
        // only by a history file that begins with all it holds, and one that
        // cannot be judged stays with it.
        event.nKeep = ArchiveKeepReason(nVerdict);
        const bool bInPlace = event.nKeep == HISTORY_KEEP_NONE && (bOk || nVerdict == TRANSCODE_ARCHIVE_SAME);
        TzString kept;
        if (bInPlace && bRehearse)
            Rehearsed(event, nVerdict == TRANSCODE_ARCHIVE_SAME);
        else if (bInPlace)
            DeleteIfUnchanged(job.pszPath, source, result.sourceInfo, event, &kept);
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
