#include "history/HistoryFolder.h"

#include "codec/ContainerCheck.h"
#include "codec/ContainerHeader.h"
#include "platform/File.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/FolderListing.h"
#include "platform/LocalTime.h"
#include "platform/System.h"
#include "platform/WinThread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

// GGYYMMDD plus a four-character extension.
constexpr size_t HISTORY_NAME_CHARS = 12;
constexpr size_t HISTORY_EXT_CHARS = 4;
// Archives per thread below which another thread does not pay.
constexpr size_t HISTORY_ARCHIVES_PER_THREAD = 512;

int HexDigit(WCHAR c);

bool HasExtensionFolded(const WCHAR* pszName, size_t nLength, const WCHAR* pszExt)
{
    return nLength >= HISTORY_EXT_CHARS && TzStrICmp(pszName + nLength - HISTORY_EXT_CHARS, pszExt) == 0;
}

// Names the jobs' searches can yield: "????????.hst" and "??YYMMDD.hsz"
// twelve characters, "0A*.hst" any name of the group.
bool IsCandidate(const WCHAR* pszName, void*)
{
    const size_t nLength = TzStrLen(pszName);
    if (!HasExtensionFolded(pszName, nLength, HISTORY_EXT_PLAIN) &&
        !HasExtensionFolded(pszName, nLength, HISTORY_EXT_COMPRESSED))
        return false;
    return nLength == HISTORY_NAME_CHARS ||
           (nLength >= 2 + HISTORY_EXT_CHARS && HexDigit(pszName[0]) >= 0 && HexDigit(pszName[1]) >= 0);
}

int HexDigit(WCHAR c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = TzToUpper(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The group of the first two characters, matched as the jobs' search
// matches "0A*": without regard to case. -1 when they are not hex digits.
int GroupOfName(const WCHAR* pszName)
{
    const int nHigh = HexDigit(pszName[0]), nLow = HexDigit(pszName[1]);
    // "0A" gives 0 * 16 + 10 = 10 and "ff" gives 255, the highest value two digits can make.
    return nHigh < 0 || nLow < 0 ? -1 : nHigh * 16 + nLow;
}

// A name's date as the jobs take it: the midnight they compare ages with,
// and the day it falls on.
struct ResolvedDate {
    bool bValid = false;
    bool bLive = false;    // today's or tomorrow's date: the host may be writing the file
    bool bRealDay = false; // the name's own month and day, not a rolled-over one
    bool bAhead = false;   // later than tomorrow: taken a year earlier
    int64_t nMidnight = 0;
    int64_t nDay = 0;
};

// Many names share a date (one per group), and the conversions ask the
// platform's time zone: each date is resolved once.
class CDateCache {
public:
    // The results depend on "now", so a cache serves a single scan and its moment never changes.
    explicit CDateCache(int64_t nNow) : m_nNow(nNow) {}

    const ResolvedDate& Resolve(const HistoryDate& date)
    {
        // Month and day are two digits each, the year 1970 to 2069.
        const int nKey = (date.nYear * 100 + date.nMonth) * 100 + date.nDay;
        auto it = m_cache.find(nKey);
        if (it != m_cache.end())
            return it->second;
        ResolvedDate& resolved = m_cache[nKey];
        resolved.bLive = IsLiveHistoryDate(date, m_nNow);
        TzDateTime local;
        if (LocalMidnight(date, m_nNow, &resolved.nMidnight) && TzLocalTime(resolved.nMidnight, &local)) {
            resolved.bValid = true;
            resolved.bRealDay = local.nMonth == date.nMonth && local.nDay == date.nDay;
            resolved.bAhead = !resolved.bLive && local.nYear != date.nYear;
            HistoryDate day;
            day.nYear = local.nYear;
            day.nMonth = local.nMonth;
            day.nDay = local.nDay;
            resolved.nDay = HistoryDayNumber(day);
        }
        return resolved;
    }

private:
    int64_t m_nNow;
    std::unordered_map<int, ResolvedDate> m_cache;
};

struct FoundFile {
    const TzFolderEntry* pEntry;
    int nGroup;
    bool bPlain;
    int64_t nDay;
    unsigned nDoubts;
};

// The doubts of a name's form, short of its date: its length, the case of
// its group, the digits of its date.
unsigned FormDoubts(const WCHAR* pszName, size_t nLength)
{
    unsigned nDoubts = nLength == HISTORY_NAME_CHARS ? 0u : (unsigned)HISTORY_DOUBT_LENGTH;
    if (TzToUpper(pszName[0]) != pszName[0] || TzToUpper(pszName[1]) != pszName[1])
        nDoubts |= HISTORY_DOUBT_LOWER_CASE;
    for (size_t i = 2; i < 8; ++i)
        if (i >= nLength || pszName[i] < '0' || pszName[i] > '9') {
            nDoubts |= HISTORY_DOUBT_DATE_DIGITS;
            break;
        }
    return nDoubts;
}

// The archive's header against the file's size, without reading further.
HistoryArchiveFault CheckArchiveHeader(const TzString& path, HistoryDayFiles& day)
{
    BYTE header[COMPRESS_HEADER_SIZE];
    UINT nGot = 0;
    try {
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeRead))
            return HISTORY_ARCHIVE_UNREADABLE;
        for (UINT n; nGot < COMPRESS_HEADER_SIZE && (n = file.Read(header + nGot, COMPRESS_HEADER_SIZE - nGot)) > 0;)
            nGot += n;
    } catch (const CFileException&) {
        return HISTORY_ARCHIVE_UNREADABLE;
    }
    day.bArchiveChecked = true;
    // The listing's size: the one the view shows (cut since, if smaller).
    CContainerCheck check;
    const ContainerVerdict nVerdict = check.CheckHeader(header, nGot, day.nCompressedBytes);
    day.nArchiveDataBytes = check.m_nDeclaredData;
    day.nArchivePayloadBytes = check.m_nDeclaredPayload;
    switch (nVerdict) {
    case CONTAINER_WHOLE:
        return HISTORY_ARCHIVE_SOUND;
    case CONTAINER_HEADER_CUT:
        return HISTORY_ARCHIVE_HEADER_CUT;
    case CONTAINER_HEADER_EMPTY:
        return HISTORY_ARCHIVE_HEADER_ZERO;
    case CONTAINER_PAYLOAD_SHORT:
        return HISTORY_ARCHIVE_PAYLOAD_SHORT;
    case CONTAINER_PAYLOAD_LONG:
        return HISTORY_ARCHIVE_PAYLOAD_LONG;
    default:
        return HISTORY_ARCHIVE_NOT_CONTAINER;
    }
}

// The archives of a scan, each checked by exactly one thread.
class CArchiveChecks {
public:
    CArchiveChecks(const TzString& folder, std::vector<HistoryDayFiles*>& days) : m_folder(folder), m_days(days) {}

    static UINT WorkerProc(LPVOID pParam)
    {
        static_cast<CArchiveChecks*>(pParam)->Work();
        return 0;
    }

private:
    void Work()
    {
        constexpr size_t nChunk = 64;
        for (size_t nStart; (nStart = m_nNext.fetch_add(nChunk)) < m_days.size();)
            for (size_t i = nStart; i < std::min(nStart + nChunk, m_days.size()); ++i) {
                HistoryDayFiles& day = *m_days[i];
                day.nArchiveFault = CheckArchiveHeader(m_folder + day.strCompressedName, day);
            }
    }

    const TzString& m_folder;
    std::vector<HistoryDayFiles*>& m_days;
    std::atomic<size_t> m_nNext {0};
};

// A time the platform cannot convert gives a default-constructed date.
HistoryDate LocalDateOf(int64_t t)
{
    TzDateTime local;
    HistoryDate date;
    if (TzLocalTime(t, &local)) {
        date.nYear = local.nYear;
        date.nMonth = local.nMonth;
        date.nDay = local.nDay;
    }
    return date;
}

HistoryOddName OddName(const TzFolderEntry& entry, int nGroup, HistoryOddReason nReason)
{
    HistoryOddName odd;
    odd.strName = entry.strName;
    odd.nGroup = nGroup;
    odd.nReason = nReason;
    odd.nBytes = entry.nSize;
    return odd;
}

HistoryOddName DatedOddName(const TzFolderEntry& entry, int nGroup, HistoryOddReason nReason, int64_t nDay,
                            unsigned nDoubts)
{
    HistoryOddName odd = OddName(entry, nGroup, nReason);
    odd.bJobDate = true;
    odd.jobDate = HistoryDateOfDay(nDay);
    odd.nDoubts = nDoubts;
    return odd;
}

bool ByName(const TzFolderEntry& a, const TzFolderEntry& b)
{
    return a.strName < b.strName;
}

} // namespace

int64_t HistoryDayNumber(const HistoryDate& date)
{
    // Days from the civil calendar, counted in 400-year eras from 1 March.
    const int64_t y = date.nYear - (date.nMonth <= 2 ? 1 : 0);
    // Division truncates toward zero; subtracting 399 first makes it round down for negative
    // years.
    const int64_t nEra = (y >= 0 ? y : y - 399) / 400;
    const int64_t nYearOfEra = y - nEra * 400;
    // March is month 0 and February month 11, which puts the leap day at the end of the counted
    // year.
    const int64_t nMonth = date.nMonth > 2 ? date.nMonth - 3 : date.nMonth + 9;
    // (153 * nMonth + 2) / 5 is the number of days before the month: 0 for March, 31 for April, 61
    // for May.
    const int64_t nDayOfYear = (153 * nMonth + 2) / 5 + date.nDay - 1;
    const int64_t nDayOfEra = nYearOfEra * 365 + nYearOfEra / 4 - nYearOfEra / 100 + nDayOfYear;
    // 719468 is the count for 1 January 1970: era 4, year 369, day of year 306 give 584388 +
    // 135080 = 719468, hence day 0.
    return nEra * 146097 + nDayOfEra - 719468;
}

// Inverse of HistoryDayNumber, using the same years that start in March.
HistoryDate HistoryDateOfDay(int64_t nDay)
{
    const int64_t z = nDay + 719468;
    const int64_t nEra = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t nDayOfEra = z - nEra * 146097;
    // Takes out the leap days before dividing by 365, so that the last day of an era, 146096,
    // still gives year 399 and not 400.
    const int64_t nYearOfEra = (nDayOfEra - nDayOfEra / 1460 + nDayOfEra / 36524 - nDayOfEra / 146096) / 365;
    const int64_t nDayOfYear = nDayOfEra - (365 * nYearOfEra + nYearOfEra / 4 - nYearOfEra / 100);
    const int64_t mp = (5 * nDayOfYear + 2) / 153;
    HistoryDate date;
    date.nDay = (int)(nDayOfYear - (153 * mp + 2) / 5 + 1);
    date.nMonth = (int)(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March year before, so they get the year back here.
    date.nYear = (int)(nYearOfEra + nEra * 400 + (date.nMonth <= 2 ? 1 : 0));
    return date;
}

HistoryDate CHistoryFolder::GetDayDate(int nDay) const
{
    return HistoryDateOfDay(m_nFirstDay + nDay);
}

int CHistoryFolder::GetWeekday(int nDay) const
{
    // 1 January 1970 was a Thursday.
    const int64_t n = (m_nFirstDay + nDay + 3) % 7;
    // The remainder takes the sign of the dividend. Day -4, a Sunday, gives -1, which becomes 6.
    return (int)(n < 0 ? n + 7 : n);
}

HistoryDate CHistoryFolder::GetToday() const
{
    return HistoryDateOfDay(m_nToday);
}

// What a scan gathers before it fills in the days.
struct CHistoryFolder::Scanning {
    int64_t nNow = 0;
    int64_t nFrom = 0;
    std::vector<TzFolderEntry> entries; // by name
    std::map<int, std::vector<HistoryOddName>> odd;
    std::vector<HistoryOddName> other;
    std::vector<FoundFile> found; // names of the usual form first
    std::vector<int> groups;
    bool bAnyGroup[HISTORY_MAX_GROUP + 1] = {};
    int64_t nGroupFirst[HISTORY_MAX_GROUP + 1];
    int64_t nOldest = INT64_MAX;

    Scanning() { std::fill(std::begin(nGroupFirst), std::end(nGroupFirst), INT64_MAX); }
    void AddGroup(int nGroup)
    {
        if (!bAnyGroup[nGroup]) {
            bAnyGroup[nGroup] = true;
            groups.push_back(nGroup);
        }
    }
};

HistoryScanResult CHistoryFolder::Scan(const WCHAR* pszFolder, const HistoryFolderOptions& options)
{
    *this = CHistoryFolder();
    m_strFolder = pszFolder;
    Scanning scan;
    const HistoryScanResult nResult = ReadOptions(options, scan);
    if (nResult != HISTORY_SCAN_OK)
        return nResult;
    if (!TzListFolder(pszFolder, &scan.entries, IsCandidate))
        return HISTORY_SCAN_FOLDER;
    // The listing's order is the file system's; by name, the outcome is
    // the same on every system.
    std::sort(scan.entries.begin(), scan.entries.end(), ByName);
    ClassifyNames(options, scan);
    ForecastCompression(options, scan);
    ChooseRange(options, scan);
    PlaceFiles(scan);
    CheckArchives(options);
    CountTotals();
    return HISTORY_SCAN_OK;
}

HistoryScanResult CHistoryFolder::ReadOptions(const HistoryFolderOptions& options, Scanning& scan)
{
    scan.nNow = options.nNow == HISTORY_NOW_CLOCK ? TzCurrentTime() : options.nNow;
    if (options.nGroup > HISTORY_MAX_GROUP)
        return HISTORY_SCAN_GROUP;
    if (options.nJobDays < 0 || (options.pszFrom && options.nRangeDays <= 0))
        return HISTORY_SCAN_DAYS;
    m_nToday = HistoryDayNumber(LocalDateOf(scan.nNow));
    if (options.pszFrom) {
        HistoryDate date;
        int64_t t;
        if (!DateFromText(options.pszFrom, &date) || !LocalMidnight(date, scan.nNow, &t))
            return HISTORY_SCAN_DATE;
        scan.nFrom = HistoryDayNumber(LocalDateOf(t));
    }
    m_forecast.nDays = options.nJobDays;
    return HISTORY_SCAN_OK;
}

// Each name as the jobs take it: a file of a group and day, or an odd name.
void CHistoryFolder::ClassifyNames(const HistoryFolderOptions& options, Scanning& scan)
{
    CDateCache dates(scan.nNow);
    std::vector<FoundFile> doubtful;
    for (const TzFolderEntry& entry : scan.entries) {
        const WCHAR* pszName = entry.strName.c_str();
        const size_t nLength = entry.strName.size();
        const int nGroup = GroupOfName(pszName);
        if (options.nGroup >= 0 && nGroup != options.nGroup)
            continue;
        auto addOdd = [&](const HistoryOddName& name) {
            (nGroup >= 0 ? scan.odd[nGroup] : scan.other).push_back(name);
        };
        const WCHAR* pszExt = pszName + nLength - HISTORY_EXT_CHARS;
        const bool bPlain = TzStrCmp(pszExt, HISTORY_EXT_PLAIN) == 0;
        if (!bPlain && TzStrCmp(pszExt, HISTORY_EXT_COMPRESSED) != 0) {
            addOdd(OddName(entry, nGroup, HISTORY_ODD_EXTENSION_CASE));
            continue;
        }
        const ResolvedDate& date = dates.Resolve(DateFromHistoryName(pszName));
        if (nGroup < 0) {
            addOdd(OddName(entry, nGroup, HISTORY_ODD_NO_GROUP));
            continue;
        }
        if (!date.bValid) {
            addOdd(OddName(entry, nGroup, HISTORY_ODD_NO_DATE));
            continue;
        }
        unsigned nDoubts = FormDoubts(pszName, nLength) | (date.bAhead ? (unsigned)HISTORY_DOUBT_AHEAD : 0u);
        if (!date.bRealDay) {
            addOdd(DatedOddName(entry, nGroup, HISTORY_ODD_NO_SUCH_DAY, date.nDay, nDoubts));
            continue;
        }
        // Tomorrow's file would read as a year old; the jobs leave it alone.
        if (date.bLive && date.nDay != m_nToday) {
            addOdd(OddName(entry, nGroup, HISTORY_ODD_TOMORROW));
            continue;
        }
        // Still ahead a year earlier: the jobs leave it until that day.
        if (date.nDay > m_nToday) {
            addOdd(DatedOddName(entry, nGroup, HISTORY_ODD_AHEAD, date.nDay, nDoubts));
            continue;
        }
        scan.AddGroup(nGroup);
        (nDoubts ? doubtful : scan.found).push_back({&entry, nGroup, bPlain, date.nDay, nDoubts});
        // A name dated ahead neither starts the range nor its group.
        if (!date.bAhead) {
            scan.nGroupFirst[nGroup] = std::min(scan.nGroupFirst[nGroup], date.nDay);
            scan.nOldest = std::min(scan.nOldest, date.nDay);
        }
    }
    // Where a day has a name of the usual form, that one is its file.
    scan.found.insert(scan.found.end(), doubtful.begin(), doubtful.end());
    for (const auto& group : scan.odd)
        scan.AddGroup(group.first);
    if (options.nGroup >= 0 && scan.groups.empty())
        scan.groups.push_back(options.nGroup);
    std::sort(scan.groups.begin(), scan.groups.end());
}

// What tonight's compression job would take: the names its own search
// yields ("????????.hst", or "0A*.hst" for a group; how "?" and "*" match,
// and whether short names count, is the system's), with the extension
// exactly ".hst" and a date more than the days old that is not of today or
// tomorrow, as CompressAgedHistory decides.
void CHistoryFolder::ForecastCompression(const HistoryFolderOptions& options, const Scanning& scan)
{
    WCHAR szPattern[32];
    if (options.nJobDays <= 0 || !AgedHistoryPattern(options.nGroup, szPattern, 32))
        return;
    TzString folder = m_strFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += TZ_PATH_SEPARATOR;
    CFileSearch search;
    if (!search.FindFirst((folder + szPattern).c_str()))
        return;
    CDateCache dates(scan.nNow);
    const int64_t nMaxAge = (int64_t)options.nJobDays * HISTORY_DAY_SECONDS;
    do {
        TzFolderEntry entry;
        entry.strName = search.GetFileName();
        TzString archive;
        if (!ChangeHistoryExtension(entry.strName.c_str(), HISTORY_EXT_PLAIN, HISTORY_EXT_COMPRESSED, &archive))
            continue;
        const ResolvedDate& date = dates.Resolve(DateFromHistoryName(entry.strName.c_str()));
        if (!date.bValid || scan.nNow - date.nMidnight <= nMaxAge || date.bLive)
            continue;
        // The listing holds the name and its archive's unless neither is
        // of a form a view counts (a short name the system's search matched).
        TzFileInfo info;
        auto listed = std::lower_bound(scan.entries.begin(), scan.entries.end(), entry, ByName);
        if (listed != scan.entries.end() && listed->strName == entry.strName)
            entry.nSize = listed->nSize;
        else if (TzGetFileInfo((folder + entry.strName).c_str(), &info, TRUE))
            entry.nSize = info.nSize;
        TzFolderEntry key;
        key.strName = archive;
        const bool bReplaces = IsCandidate(archive.c_str(), nullptr)
                                   ? std::binary_search(scan.entries.begin(), scan.entries.end(), key, ByName)
                                   : TzPathExists((folder + archive).c_str()) != FALSE;
        const HistoryDate day = HistoryDateOfDay(date.nDay);
        if (!m_forecast.nFiles || date.nDay < HistoryDayNumber(m_forecast.oldest))
            m_forecast.oldest = day;
        if (!m_forecast.nFiles || date.nDay > HistoryDayNumber(m_forecast.newest))
            m_forecast.newest = day;
        ++m_forecast.nFiles;
        m_forecast.nBytes += entry.nSize;
        m_forecast.nReplaced += bReplaces ? 1 : 0;
    } while (search.FindNext());
}

// Dates are never later than today: a later one is read as last year's.
void CHistoryFolder::ChooseRange(const HistoryFolderOptions& options, const Scanning& scan)
{
    if (options.pszFrom) {
        m_nFirstDay = scan.nFrom;
        m_nDayCount = (int)std::max<int64_t>(0, std::min<int64_t>(options.nRangeDays, m_nToday - scan.nFrom + 1));
    } else {
        m_nFirstDay = scan.nOldest == INT64_MAX ? m_nToday : scan.nOldest;
        m_nDayCount = (int)(m_nToday - m_nFirstDay + 1);
    }
}

// The files onto their days; a second name for a day, and a name dated
// ahead whose day lies outside the range, are odd.
void CHistoryFolder::PlaceFiles(Scanning& scan)
{
    std::vector<int> slot(HISTORY_MAX_GROUP + 1, -1);
    for (int nGroup : scan.groups) {
        slot[nGroup] = (int)m_groups.size();
        HistoryGroupDays days;
        days.nGroup = nGroup;
        days.days.resize(m_nDayCount);
        if (scan.nGroupFirst[nGroup] != INT64_MAX) {
            days.bFirstDay = true;
            days.firstDay = HistoryDateOfDay(scan.nGroupFirst[nGroup]);
        }
        auto it = scan.odd.find(nGroup);
        if (it != scan.odd.end())
            days.odd = std::move(it->second);
        m_groups.push_back(std::move(days));
    }
    m_other = std::move(scan.other);

    for (const FoundFile& file : scan.found) {
        HistoryGroupDays& group = m_groups[slot[file.nGroup]];
        if (file.nDay < m_nFirstDay || file.nDay >= m_nFirstDay + m_nDayCount) {
            if (file.nDoubts & HISTORY_DOUBT_AHEAD)
                group.odd.push_back(
                    DatedOddName(*file.pEntry, file.nGroup, HISTORY_ODD_AHEAD, file.nDay, file.nDoubts));
            continue;
        }
        HistoryDayFiles& day = group.days[(size_t)(file.nDay - m_nFirstDay)];
        bool& bHas = file.bPlain ? day.bPlain : day.bCompressed;
        if (bHas) {
            group.odd.push_back(DatedOddName(*file.pEntry, file.nGroup, HISTORY_ODD_SAME_DAY, file.nDay, file.nDoubts));
            continue;
        }
        bHas = true;
        (file.bPlain ? day.nPlainBytes : day.nCompressedBytes) = file.pEntry->nSize;
        (file.bPlain ? day.strPlainName : day.strCompressedName) = file.pEntry->strName;
        (file.bPlain ? day.nPlainDoubts : day.nCompressedDoubts) = file.nDoubts;
    }
    for (HistoryGroupDays& group : m_groups) {
        std::sort(group.odd.begin(), group.odd.end(),
                  [](const HistoryOddName& a, const HistoryOddName& b) { return a.strName < b.strName; });
        const int64_t nFirst = scan.nGroupFirst[group.nGroup];
        for (int i = 0; i < m_nDayCount; ++i) {
            group.days[i].bToday = m_nFirstDay + i == m_nToday;
            group.days[i].bBeforeFirst = m_nFirstDay + i < nFirst;
        }
    }
}

// Every archive's header, several files at a time: a folder of years holds
// tens of thousands, and each costs an open and a read.
void CHistoryFolder::CheckArchives(const HistoryFolderOptions& options)
{
    if (!options.bCheckArchives)
        return;
    std::vector<HistoryDayFiles*> archives;
    for (HistoryGroupDays& group : m_groups)
        for (HistoryDayFiles& day : group.days)
            if (day.bCompressed)
                archives.push_back(&day);
    if (archives.empty())
        return;
    TzString folder = m_strFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += TZ_PATH_SEPARATOR;
    CArchiveChecks checks(folder, archives);
    const size_t nThreads = std::min<size_t>(std::max<UINT>(TzProcessorCount(), 1),
                                             (archives.size() + HISTORY_ARCHIVES_PER_THREAD - 1) /
                                                 HISTORY_ARCHIVES_PER_THREAD);
    TzRunOnThreads(CArchiveChecks::WorkerProc, &checks, (UINT)nThreads);
}

// Totals over the range.
void CHistoryFolder::CountTotals()
{
    uint64_t nPlainBytesPast = 0;
    unsigned nPlainFilesPast = 0;
    for (HistoryGroupDays& group : m_groups) {
        m_totals.nOddNames += (unsigned)group.odd.size();
        for (int i = 0; i < m_nDayCount; ++i) {
            const HistoryDayFiles& day = group.days[i];
            if (day.bToday && day.bPlain)
                ++m_totals.nToday;
            else if (day.State() == HISTORY_DAY_MISSING && day.bBeforeFirst)
                ++m_totals.nBeforeFirst;
            else
                ++m_totals.nDays[day.State()];
            m_totals.nDamaged += day.IsDamaged() ? 1 : 0;
            m_totals.nDoubtful += day.IsDoubtful() ? 1 : 0;
            if (day.bPlain) {
                ++m_totals.nPlainFiles;
                m_totals.nPlainBytes += day.nPlainBytes;
                if (!day.bToday) {
                    if (!m_totals.bOldestPlain || HistoryDayNumber(m_totals.oldestPlain) > m_nFirstDay + i) {
                        m_totals.bOldestPlain = true;
                        m_totals.oldestPlain = GetDayDate(i);
                    }
                    ++nPlainFilesPast;
                    nPlainBytesPast += day.nPlainBytes;
                }
            }
            if (day.bCompressed) {
                ++m_totals.nCompressedFiles;
                m_totals.nCompressedBytes += day.nCompressedBytes;
                if (day.bArchiveChecked && !day.IsDamaged() && day.nArchiveDataBytes) {
                    ++m_totals.nShareArchives;
                    m_totals.nShareArchiveBytes += day.nCompressedBytes;
                    m_totals.nShareDataBytes += day.nArchiveDataBytes;
                }
                const HistoryDate date = GetDayDate(i);
                if (!m_totals.bNewestArchive || HistoryDayNumber(date) > HistoryDayNumber(m_totals.newestArchive) ||
                    (HistoryDayNumber(date) == HistoryDayNumber(m_totals.newestArchive) &&
                     day.strCompressedName < m_totals.strNewestArchive)) {
                    m_totals.bNewestArchive = true;
                    m_totals.newestArchive = date;
                    m_totals.strNewestArchive = day.strCompressedName;
                }
            }
        }
    }
    m_totals.nOddNames += (unsigned)m_other.size();
    if (nPlainFilesPast && m_totals.nCompressedFiles && nPlainBytesPast)
        m_totals.dRatio = ((double)m_totals.nCompressedBytes / m_totals.nCompressedFiles) /
                          ((double)nPlainBytesPast / nPlainFilesPast);
    if (m_totals.nShareDataBytes)
        m_totals.dArchiveShare = (double)m_totals.nShareArchiveBytes / (double)m_totals.nShareDataBytes;
}
