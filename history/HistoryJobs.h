// The two batch jobs on a folder of history files: compress the history
// files older than a number of days, and expand the compressed history
// files of a range of days.
//
// Both hand each file to the transcoder and never touch a codec. A history
// file is deleted only after its compressed copy is complete under its
// final name; a failing file is reported and the job goes on.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"
#include "codec/CompressionTypes.h"
#include "transcode/Transcode.h"
#include "transcode/TranscodeControl.h"

#include <cstdint>

// Capacities of a job record's texts, terminator included: the plug-in's
// record has these, and the tool takes the same limits.
constexpr size_t HISTORY_PATH_CHARS = 512;
constexpr size_t HISTORY_DATE_CHARS = 64;

// The fields of a job record the batch jobs use. pszPath is the record's
// own buffer: the jobs append the folder separator to it in place.
struct HistoryJobRecord {
    WCHAR* pszPath = nullptr;
    size_t nPathChars = 0;               // capacity of pszPath, terminator included
    const WCHAR* pszStartDate = nullptr; // expansion: the first day, "MM/DD/YYYY"
    int nGroup = -1;                     // negative: every group
    int nDays = 0;                       // compression: minimum age; expansion: number of days
    // The job's stop and its transcodings' control; null: the process's
    // (the plug-in's job stop).
    CTranscodeControl* pControl = nullptr;
};

enum HistoryOutcome {
    HISTORY_DONE,    // compressed (and the history file deleted), or expanded
    HISTORY_SKIPPED, // left alone; nSkip tells why
    HISTORY_FAILED,  // the transcoding failed; pResult tells how. Nothing was removed.
};

enum HistorySkipReason {
    HISTORY_SKIP_NONE,
    HISTORY_SKIP_EXTENSION,  // the extension is not exactly ".hst" (or ".hsz")
    HISTORY_SKIP_NO_DATE,    // the name holds no valid date
    HISTORY_SKIP_TOO_RECENT, // not older than the minimum age
    HISTORY_SKIP_LIVE,       // dated today or tomorrow: the host may still be writing it
    HISTORY_SKIP_EXISTS,     // expansion: the history file is there already
};

// Why a history file stays although its compression may have worked; the
// file counts as failed.
enum HistoryKeepReason {
    HISTORY_KEEP_NONE,
    HISTORY_KEEP_CHANGED,      // written to, cut or replaced while it was compressed
    HISTORY_KEEP_ARCHIVE_MORE, // the compressed file there is whole and holds more data
    HISTORY_KEEP_NOT_REGULAR,  // the name is a link (or something else): never read nor deleted
    // The compressed file there stays too, unchanged:
    HISTORY_KEEP_ARCHIVE_OTHER,   // it is whole and holds data the history file does not begin with
    HISTORY_KEEP_ARCHIVE_DAMAGED, // it is not a whole container, or cannot be read
    HISTORY_KEEP_ARCHIVE_CHANGED, // it changed (or appeared) while it was compared or replaced
    // Compressed, and the history file stays:
    HISTORY_KEEP_IN_USE, // another program holds it open (or no check could tell)
    HISTORY_KEEP_MOVED,  // in use or changed, and its name was taken meanwhile: kept as pszKeptAs
};

// The user's text for a reason ("changed while it was compressed; kept").
const WCHAR* HistoryKeepText(HistoryKeepReason nKeep);

enum HistoryStopReason {
    HISTORY_STOP_DAYS,         // days 0 or negative
    HISTORY_STOP_GROUP,        // a group above 255
    HISTORY_STOP_FOLDER,       // no folder, or no room for its separator
    HISTORY_STOP_DATE_SHORT,   // the date text has fewer than 7 characters
    HISTORY_STOP_DATE_INVALID, // the date text holds no valid date
    HISTORY_STOP_DAY_EMPTY,    // a day of the range has no compressed history file
    HISTORY_STOP_YEAR,         // a day of the range lies in a year the names cannot hold
};

struct HistoryFileEvent {
    HistoryOutcome nOutcome = HISTORY_SKIPPED;
    HistorySkipReason nSkip = HISTORY_SKIP_NONE;
    const WCHAR* pszName = nullptr;   // the name the search found
    const WCHAR* pszSource = nullptr; // full paths; null when skipped before they were made
    const WCHAR* pszTarget = nullptr;
    const TranscodeResult* pResult = nullptr;    // done or failed: what the transcoder did
    long lDeleteError = 0;                       // compressed, but the history file could not be deleted
    HistoryKeepReason nKeep = HISTORY_KEEP_NONE; // failed: kept for this reason (pResult may tell of success)
    const WCHAR* pszKeptAs = nullptr;            // HISTORY_KEEP_MOVED: the history file's full path now
    // A rehearsal: nothing was written nor deleted, and HISTORY_DONE is what
    // the job would do: write the target (replacing the file there when
    // bReplaces; not at all when bArchiveSame) and, for compression, then
    // delete the history file. pResult->nSourceBytes is the source's size.
    bool bRehearsed = false;
    bool bReplaces = false;
    bool bArchiveSame = false; // the archive there holds the history file's bytes already
};

// Hears of every file a job handles and of the reason it stopped early. The
// jobs themselves show nothing; without an observer nothing is reported.
class CHistoryObserver {
public:
    virtual ~CHistoryObserver() = default;
    virtual void OnFile(const HistoryFileEvent& event) = 0;
    // pszDetail: the day's pattern for the two day reasons, else the text
    // or value concerned.
    virtual void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) = 0;
};

// One history file's compression, short of deleting it. A compressed file
// under the target's name is replaced only when it is whole and the history
// file begins with every byte it holds (TRANSCODE_ARCHIVE_LESS), and only
// if it is still the file compared when the new one takes its place. Any
// other file there is left as it is and FALSE returned, *pVerdict telling
// why (TRANSCODE_ARCHIVE_SAME: it holds exactly the history file's bytes,
// pResult->sourceInfo then describing the history file as compared;
// TRANSCODE_ARCHIVE_CHANGED also when the history file was replaced or cut
// between the comparison and the compression). With nothing there, or a
// link or other non-file there, as TranscodeFileEx into the target, except
// that a file appearing there meanwhile is never replaced.
BOOL CompressHistoryFile(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                         TranscodeResult* pResult, CTranscodeControl* pControl = nullptr);
// The part of CompressHistoryFile that only looks: how the compressed file
// under the target's name compares with the history file; for MORE and
// SAME, pResult as CompressHistoryFile leaves it.
TranscodeArchiveVerdict CompareHistoryArchive(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult);
// Whether CompressHistoryFile transcodes for a verdict (else it keeps both).
bool HistoryVerdictCompresses(TranscodeArchiveVerdict nVerdict);

// One compressed history file's expansion: HISTORY_SKIPPED, with nothing
// written, when the history file is there already or appears before the
// expanded file is moved into place (never replaced); otherwise HISTORY_DONE
// or HISTORY_FAILED as TranscodeFileEx into the target.
HistoryOutcome ExpandHistoryFile(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult,
                                 CTranscodeControl* pControl = nullptr);

// How a batch job transcodes a file. Without one, the jobs call
// CompressHistoryFile and ExpandHistoryFile; the tool's parallel jobs give
// one that hands back results worked out ahead on other threads, and a
// job's first pass (HistoryPlan.h) one that rehearses.
class CHistoryTranscoder {
public:
    virtual ~CHistoryTranscoder() = default;
    // As CompressHistoryFile, which it calls unless overridden.
    virtual BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                          TranscodeResult* pResult);
    // As ExpandHistoryFile, which it calls unless overridden.
    virtual HistoryOutcome Expand(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult);
    // TRUE for a pass that only lists what the job would do: the job then
    // writes, replaces and removes nothing of the folder's, and reports
    // each file it would transcode as done and rehearsed.
    virtual bool Rehearses() const { return false; }

    // The control the job gives its transcodings (the record's).
    CTranscodeControl* m_pControl = nullptr;
};

// How a batch job ended.
enum HistoryJobResult {
    HISTORY_JOB_DONE,    // the folder was searched (every day, for expansion)
    HISTORY_JOB_STOPPED, // refused, stopped early or asked to stop
};

// Reads the clock when the job starts.
constexpr int64_t HISTORY_NOW_CLOCK = INT64_MIN;

// Compresses every history file of the folder whose date is more than nDays
// days before now into a compressed history file of the same name, and
// deletes the history file once that is in place, if it is still the file
// that was compressed (same file, size and time) and no other program holds
// it open (TzDeleteIfUnused). HISTORY_JOB_DONE when the
// folder was searched, HISTORY_JOB_STOPPED (nothing touched) for days 0 or
// negative, a group above 255 or an unusable folder.
HistoryJobResult CompressAgedHistory(HistoryJobRecord& job, CHistoryObserver* pObserver = nullptr,
                                     int64_t nNow = HISTORY_NOW_CLOCK, CHistoryTranscoder* pTranscoder = nullptr);

// Both jobs first remove the temporary files of history files that a killed
// writer left in the folder more than a day ago, and move back under its
// name a history file that a killed compression left aside
// (".NAME.<tag>.tarnzip-aside", hidden from the searches).
//
// Expands the compressed history files of nDays days from the start date
// into history files that are not there yet; the compressed files stay.
// HISTORY_JOB_DONE when every day was handled; HISTORY_JOB_STOPPED for a date
// text that is short or holds no valid date, days 0 or negative, a group
// above 255 or an unusable folder (nothing touched), and at the first day
// without any compressed history file (the days before it were handled).
HistoryJobResult DecompressHistoryRange(HistoryJobRecord& job, CHistoryObserver* pObserver = nullptr,
                                        int64_t nNow = HISTORY_NOW_CLOCK, CHistoryTranscoder* pTranscoder = nullptr);
