// CHistoryFolder: what a history folder holds, per group and day, read in
// one pass over the folder without opening a file.
//
// Names are judged by the batch jobs' own rules: the extension ".hst" or
// ".hsz" exactly (a name whose extension differs only in case is found by
// the jobs' search but left alone, so it is not counted), the date read from
// the name as the jobs read it, and a date later than today taken one year
// earlier. A name that holds no date, one past its month's end (which no
// day's search can find) and one dated tomorrow are listed apart.
//
// Every name a job takes is counted on its day, also one whose form is not
// the usual GGYYMMDD with the group in capitals: such a day is doubtful, and
// the name tells why (HistoryNameDoubt). A name dated later than tomorrow is
// shown on the day the jobs take it for, a year earlier, and never moves the
// range. An archive's 16-byte header is read and held against the file's
// size, a cheap check that finds a cut or unfinished file; "verify" is the
// deep one.
#pragma once

#include "history/HistoryJobs.h"
#include "history/HistoryNames.h"
#include "platform/FolderListing.h"
#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

enum HistoryDayState {
    HISTORY_DAY_MISSING,    // neither file
    HISTORY_DAY_PLAIN,      // the history file only
    HISTORY_DAY_COMPRESSED, // the compressed history file only
    HISTORY_DAY_BOTH,       // both
};

// Why a name the jobs take is not the usual one; flags.
enum HistoryNameDoubt : unsigned {
    HISTORY_DOUBT_LENGTH = 1,      // not 12 characters: only a job with --group takes it, no day's search finds it
    HISTORY_DOUBT_LOWER_CASE = 2,  // the group's hex digits in lower case
    HISTORY_DOUBT_DATE_DIGITS = 4, // the date is not six digits; the jobs read its leading digits
    HISTORY_DOUBT_AHEAD = 8,       // dated later than tomorrow: the jobs take it for a year earlier
};

// What an archive's header says against the file's size.
enum HistoryArchiveFault {
    HISTORY_ARCHIVE_SOUND,         // the header agrees with the size (or was not read)
    HISTORY_ARCHIVE_HEADER_CUT,    // the file ends inside the 16-byte header
    HISTORY_ARCHIVE_HEADER_ZERO,   // both sizes 0: its writer never finished it
    HISTORY_ARCHIVE_NOT_CONTAINER, // no container magic
    HISTORY_ARCHIVE_PAYLOAD_SHORT, // the file ends before the payload the header names
    HISTORY_ARCHIVE_PAYLOAD_LONG,  // bytes follow the payload the header names
    HISTORY_ARCHIVE_UNREADABLE,    // the file could not be opened or read
};

struct HistoryDayFiles {
    bool bPlain = false;
    bool bCompressed = false;
    bool bToday = false; // the day of "now": the host may still be writing its file
    uint64_t nPlainBytes = 0;
    uint64_t nCompressedBytes = 0;
    TzString strPlainName; // as found; empty without the file
    TzString strCompressedName;
    // Before the group's first file (names dated ahead left out): not a
    // missing day, as the group did not exist yet.
    bool bBeforeFirst = false;
    unsigned nPlainDoubts = 0; // HistoryNameDoubt flags of the names found
    unsigned nCompressedDoubts = 0;
    HistoryArchiveFault nArchiveFault = HISTORY_ARCHIVE_SOUND;
    bool bArchiveChecked = false;      // the header was read
    uint64_t nArchiveDataBytes = 0;    // the header's data size
    uint64_t nArchivePayloadBytes = 0; // the header's payload size

    bool IsDamaged() const { return bCompressed && nArchiveFault != HISTORY_ARCHIVE_SOUND; }
    bool IsDoubtful() const { return (nPlainDoubts | nCompressedDoubts) != 0; }
    // Missing and counted so: neither file, from the group's first file on.
    bool IsMissing() const { return !bPlain && !bCompressed && !bBeforeFirst; }

    HistoryDayState State() const
    {
        return bPlain ? (bCompressed ? HISTORY_DAY_BOTH : HISTORY_DAY_PLAIN)
                      : (bCompressed ? HISTORY_DAY_COMPRESSED : HISTORY_DAY_MISSING);
    }
};

enum HistoryOddReason {
    HISTORY_ODD_NO_DATE,        // no valid date in the name
    HISTORY_ODD_NO_SUCH_DAY,    // a day past the month's end (31 April)
    HISTORY_ODD_NO_GROUP,       // the first two characters are not hex digits
    HISTORY_ODD_EXTENSION_CASE, // ".HST" or ".Hsz": the jobs leave it alone
    HISTORY_ODD_SAME_DAY,       // a second name for a day and group that has one ("0a" beside "0A")
    HISTORY_ODD_TOMORROW,       // dated tomorrow: the host may be writing it, and the jobs leave it alone
    HISTORY_ODD_AHEAD,          // dated ahead, and the day the jobs take it for is not in the range (or still ahead)
};

struct HistoryOddName {
    TzString strName;
    int nGroup = -1; // -1 when the name holds none
    HistoryOddReason nReason = HISTORY_ODD_NO_DATE;
    uint64_t nBytes = 0;
    bool bJobDate = false; // the name holds a date the jobs read: the day they take it for
    HistoryDate jobDate;
    unsigned nDoubts = 0; // HistoryNameDoubt flags
};

struct HistoryGroupDays {
    int nGroup = 0;
    std::vector<HistoryDayFiles> days; // one per day of the range
    std::vector<HistoryOddName> odd;   // the group's odd names, by name
    bool bFirstDay = false;            // the group has a file the jobs date (names dated ahead left out)
    HistoryDate firstDay;              // the day of the oldest, in the range or not
};

// What tonight's compression job with a number of days would take.
struct HistoryJobForecast {
    int nDays = 0; // 0: not asked
    unsigned nFiles = 0;
    unsigned nReplaced = 0; // of them, files whose archive is there already and would be replaced
    uint64_t nBytes = 0;
    HistoryDate oldest;
    HistoryDate newest;
};

struct HistoryFolderTotals {
    // By HistoryDayState, today's history files left out, and missing days
    // before their group's first file too.
    unsigned nDays[4] = {};
    unsigned nToday = 0; // today's history files (the host may still be writing them)
    unsigned nOddNames = 0;
    unsigned nPlainFiles = 0;
    unsigned nCompressedFiles = 0;
    uint64_t nPlainBytes = 0;
    uint64_t nCompressedBytes = 0;
    // The average compressed history file against the average history
    // file, today's left out: a folder view has no data sizes. 0 when either
    // kind is absent.
    double dRatio = 0;
    bool bOldestPlain = false; // the oldest day with a history file, today's left out
    HistoryDate oldestPlain;
    bool bNewestArchive = false;
    HistoryDate newestArchive;
    TzString strNewestArchive;
    unsigned nBeforeFirst = 0; // days without a file before their group's first
    unsigned nDamaged = 0;     // days whose archive's header does not agree with its size
    unsigned nDoubtful = 0;    // days with a name of a form that is not the usual
    // The archives' share of the history files they were made of: their
    // bytes against the data sizes their headers hold, over the sound ones
    // with data. At most what the codec can grow a file to; 0 when there is
    // none or the headers were not read.
    double dArchiveShare = 0;
    unsigned nShareArchives = 0; // the archives it is taken over
    uint64_t nShareArchiveBytes = 0;
    uint64_t nShareDataBytes = 0;
};

struct HistoryFolderOptions {
    int nGroup = -1;                // negative: every group
    const WCHAR* pszFrom = nullptr; // first day, as a job's date text; null: the oldest day found
    int nRangeDays = 0;             // with pszFrom: days of the range (at least 1)
    int nJobDays = 0;               // more than 0: forecast the compression job with these days
    int64_t nNow = HISTORY_NOW_CLOCK;
    bool bCheckArchives = true; // read each archive's header (a few microseconds a file, on every processor)
};

enum HistoryScanResult {
    HISTORY_SCAN_OK,
    HISTORY_SCAN_FOLDER, // the folder cannot be read
    HISTORY_SCAN_GROUP,  // a group above 255
    HISTORY_SCAN_DATE,   // the start date holds no valid date
    HISTORY_SCAN_DAYS,   // range days 0 or negative, or job days negative
};

class CHistoryFolder {
public:
    HistoryScanResult Scan(const WCHAR* pszFolder, const HistoryFolderOptions& options);

    // The range: from the start date, or from the oldest day found, through
    // its number of days, never past today. Calendar days, one per date.
    int GetDayCount() const { return m_nDayCount; }
    HistoryDate GetDayDate(int nDay) const;
    // 0 Monday to 6 Sunday.
    int GetWeekday(int nDay) const;
    HistoryDate GetToday() const;
    // The groups in order: those that have a name in the folder, or only
    // the group asked for.
    const std::vector<HistoryGroupDays>& GetGroups() const { return m_groups; }
    // Odd names that hold no group, when every group is shown.
    const std::vector<HistoryOddName>& GetOtherNames() const { return m_other; }
    const HistoryFolderTotals& GetTotals() const { return m_totals; }
    const HistoryJobForecast& GetForecast() const { return m_forecast; }
    const TzString& GetFolder() const { return m_strFolder; }

private:
    struct Scanning;
    HistoryScanResult ReadOptions(const HistoryFolderOptions& options, Scanning& scan);
    void ClassifyNames(const HistoryFolderOptions& options, Scanning& scan);
    void ForecastCompression(const HistoryFolderOptions& options, const Scanning& scan);
    void ChooseRange(const HistoryFolderOptions& options, const Scanning& scan);
    void PlaceFiles(Scanning& scan);
    void CheckArchives(const HistoryFolderOptions& options);
    void CountTotals();

    TzString m_strFolder;
    int64_t m_nFirstDay = 0; // days since 1 January 1970
    int64_t m_nToday = 0;
    int m_nDayCount = 0;
    std::vector<HistoryGroupDays> m_groups;
    std::vector<HistoryOddName> m_other;
    HistoryFolderTotals m_totals;
    HistoryJobForecast m_forecast;
};

// Days since 1 January 1970 of a calendar date, and back.
int64_t HistoryDayNumber(const HistoryDate& date);
HistoryDate HistoryDateOfDay(int64_t nDay);
