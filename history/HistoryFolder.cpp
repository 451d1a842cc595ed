/*
 * Builds a per-group, per-day picture of a history folder from the names and sizes in one folder
 * listing. Scan checks its options, lists and sorts the candidates, and classifies each name as a
 * dated file or an odd name, forecasting the compression job on the way. A second pass places the
 * dated files in day slots, which has to wait until the range's first day is known, and a last
 * pass adds up the totals. Dates are compared as day numbers since 1970, and one "now" serves the
 * whole scan.
 */
#include "history/HistoryFolder.h"

#include "platform/FolderListing.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// GGYYMMDD plus a four-character extension.
constexpr size_t HISTORY_NAME_CHARS = 12;

// The name must have at least eight characters, or the extension would be read past its end.
bool HasExtensionFolded(const WCHAR* pszName, const WCHAR* pszExt)
{
    return TzStrICmp(pszName + 8, pszExt) == 0;
}

// Names the jobs' searches ("????????.hst", "??YYMMDD.hsz") can yield.
bool IsCandidate(const WCHAR* pszName, void*)
{
    // The length test comes first because it makes the read at offset 8 valid. Scan relies on it
    // too: all its names have exactly 12 characters.
    return TzStrLen(pszName) == HISTORY_NAME_CHARS &&
           (HasExtensionFolded(pszName, HISTORY_EXT_PLAIN) || HasExtensionFolded(pszName, HISTORY_EXT_COMPRESSED));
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
        // The key for 4 July 2026 is 20260704, so different dates cannot collide.
        auto it = m_cache.find(nKey);
        if (it != m_cache.end())
            return it->second;
        // The entry is stored before it is filled, so a date that fails to convert is cached as
        // invalid and not tried again. References into an unordered_map survive later insertions,
        // which lets callers hold the result.
        ResolvedDate& resolved = m_cache[nKey];
        resolved.bLive = IsLiveHistoryDate(date, m_nNow);
        TzDateTime local;
        if (LocalMidnight(date, m_nNow, &resolved.nMidnight) && TzLocalTime(resolved.nMidnight, &local)) {
            resolved.bValid = true;
            // 31 April resolves to 1 May, so month and day no longer match the name. The year is
            // not compared, because a date later than today is legitimately moved back a year.
            resolved.bRealDay = local.nMonth == date.nMonth && local.nDay == date.nDay;
            HistoryDate day;
            day.nYear = local.nYear;
            day.nMonth = local.nMonth;
            day.nDay = local.nDay;
            // Taken from the resolved local date, not from the name, so that it includes a year
            // moved back.
            resolved.nDay = HistoryDayNumber(day);
        }
        return resolved;
    }

private:
    int64_t m_nNow;
    std::unordered_map<int, ResolvedDate> m_cache;
};

// pEntry points into Scan's entries vector, which must not be changed or re-sorted while these are
// in use.
struct FoundFile {
    const TzFolderEntry* pEntry;
    int nGroup;
    bool bPlain;
    int64_t nDay;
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

HistoryScanResult CHistoryFolder::Scan(const WCHAR* pszFolder, const HistoryFolderOptions& options)
{
    *this = CHistoryFolder();
    // Results of an earlier scan are gone by now, even if this one stops early.
    m_strFolder = pszFolder;
    // The clock is read once, so a scan that runs across midnight keeps one idea of today.
    const int64_t nNow = options.nNow == HISTORY_NOW_CLOCK ? TzCurrentTime() : options.nNow;
    if (options.nGroup > HISTORY_MAX_GROUP)
        return HISTORY_SCAN_GROUP;
    if (options.nJobDays < 0 || (options.pszFrom && options.nRangeDays <= 0))
        return HISTORY_SCAN_DAYS;
    m_nToday = HistoryDayNumber(LocalDateOf(nNow));
    CDateCache dates(nNow);

    int64_t nFrom = 0;
    if (options.pszFrom) {
        HistoryDate date;
        int64_t t;
        if (!DateFromText(options.pszFrom, &date) || !LocalMidnight(date, nNow, &t))
            return HISTORY_SCAN_DATE;
        // Uses the resolved midnight, so a start date later than today begins the range a year
        // earlier, as file dates do.
        nFrom = HistoryDayNumber(LocalDateOf(t));
    }

    std::vector<TzFolderEntry> entries;
    if (!TzListFolder(pszFolder, &entries, IsCandidate))
        return HISTORY_SCAN_FOLDER;
    // The listing's order is the file system's; by name, the outcome is
    // the same on every system.
    std::sort(entries.begin(), entries.end(),
              [](const TzFolderEntry& a, const TzFolderEntry& b) { return a.strName < b.strName; });

    m_forecast.nDays = options.nJobDays;
    // The product is 64-bit, so large day counts do not overflow. A file must be older than this:
    // one of exactly this age is left out, as in the job.
    const int64_t nMaxAge = (int64_t)options.nJobDays * HISTORY_DAY_SECONDS;
    std::map<int, std::vector<HistoryOddName>> odd;
    std::vector<HistoryOddName> other;
    std::vector<FoundFile> found;
    found.reserve(entries.size());
    std::vector<int> groups;
    bool bAnyGroup[HISTORY_MAX_GROUP + 1] = {};
    int64_t nOldest = INT64_MAX;

    for (const TzFolderEntry& entry : entries) {
        const WCHAR* pszName = entry.strName.c_str();
        const int nGroup = GroupOfName(pszName);
        // With one group asked for, names without a group (-1) are dropped here too, so the other
        // list stays empty.
        if (options.nGroup >= 0 && nGroup != options.nGroup)
            continue;
        // Indexing the map creates the group's list, which is how a group with odd names alone
        // gets its row below.
        auto addOdd = [&](HistoryOddReason nReason) {
            (nGroup >= 0 ? odd[nGroup] : other).push_back(OddName(entry, nGroup, nReason));
        };
        const bool bPlain = TzStrCmp(pszName + 8, HISTORY_EXT_PLAIN) == 0;
        if (!bPlain && TzStrCmp(pszName + 8, HISTORY_EXT_COMPRESSED) != 0) {
            addOdd(HISTORY_ODD_EXTENSION_CASE);
            continue;
        }
        const ResolvedDate& date = dates.Resolve(DateFromHistoryName(pszName));
        // The compression job takes every history file it can date, odd or
        // not, that is old enough and not of today or tomorrow.
        if (bPlain && options.nJobDays > 0 && date.bValid && nNow - date.nMidnight > nMaxAge && !date.bLive) {
            // A rolled-over name counts under the day it resolves to: 31 April appears as 1 May.
            HistoryDate day = HistoryDateOfDay(date.nDay);
            if (!m_forecast.nFiles || date.nDay < HistoryDayNumber(m_forecast.oldest))
                m_forecast.oldest = day;
            if (!m_forecast.nFiles || date.nDay > HistoryDayNumber(m_forecast.newest))
                m_forecast.newest = day;
            ++m_forecast.nFiles;
            m_forecast.nBytes += entry.nSize;
            TzString archive = entry.strName;
            archive.replace(8, 4, HISTORY_EXT_COMPRESSED);
            // Entries are sorted, so the archive's name is found by a search.
            TzFolderEntry key;
            // The search is case-sensitive: "0a" with the same date is not the archive of "0A".
            key.strName = archive;
            if (std::binary_search(entries.begin(), entries.end(), key,
                                   [](const TzFolderEntry& a, const TzFolderEntry& b) {
                                       return a.strName < b.strName;
                                   }))
                ++m_forecast.nReplaced;
        }
        if (nGroup < 0) {
            addOdd(HISTORY_ODD_NO_GROUP);
            continue;
        }
        // A resolved date that is not the name's own day must not fill a slot, or a file named 31
        // April would pass for the one of 1 May.
        if (!date.bValid || !date.bRealDay) {
            addOdd(date.bValid ? HISTORY_ODD_NO_SUCH_DAY : HISTORY_ODD_NO_DATE);
            continue;
        }
        // Tomorrow's file would read as a year old; the jobs leave it alone.
        if (date.bLive && date.nDay != m_nToday) {
            addOdd(HISTORY_ODD_TOMORROW);
            continue;
        }
        // The flag keeps a group from being listed twice.
        if (!bAnyGroup[nGroup]) {
            bAnyGroup[nGroup] = true;
            groups.push_back(nGroup);
        }
        found.push_back({&entry, nGroup, bPlain, date.nDay});
        nOldest = std::min(nOldest, date.nDay);
    }
    for (const auto& group : odd)
        if (!bAnyGroup[group.first]) {
            bAnyGroup[group.first] = true;
            groups.push_back(group.first);
        }
    // The requested group gets a row even when the folder has nothing for it.
    if (options.nGroup >= 0 && groups.empty())
        groups.push_back(options.nGroup);
    std::sort(groups.begin(), groups.end());

    // Dates are never later than today: a later one is read as last year's.
    if (options.pszFrom) {
        m_nFirstDay = nFrom;
        // Starting two days ago with 10 days asked for gives min(10, 3) = 3 days.
        m_nDayCount = (int)std::max<int64_t>(0, std::min<int64_t>(options.nRangeDays, m_nToday - nFrom + 1));
    } else {
        // Without any dated file the range is today alone.
        m_nFirstDay = nOldest == INT64_MAX ? m_nToday : nOldest;
        m_nDayCount = (int)(m_nToday - m_nFirstDay + 1);
    }

    // Maps a group number to its index in m_groups. Groups of found files were all listed above,
    // so the lookup below never meets -1.
    std::vector<int> slot(HISTORY_MAX_GROUP + 1, -1);
    for (int nGroup : groups) {
        slot[nGroup] = (int)m_groups.size();
        HistoryGroupDays days;
        days.nGroup = nGroup;
        // Days without files keep their defaults and read as missing.
        days.days.resize(m_nDayCount);
        auto it = odd.find(nGroup);
        if (it != odd.end())
            days.odd = std::move(it->second);
        m_groups.push_back(std::move(days));
    }
    m_other = std::move(other);

    // Files outside the range are dropped without a trace in the totals, whereas odd names are
    // kept whatever their date.
    for (const FoundFile& file : found) {
        if (file.nDay < m_nFirstDay || file.nDay >= m_nFirstDay + m_nDayCount)
            continue;
        HistoryGroupDays& group = m_groups[slot[file.nGroup]];
        HistoryDayFiles& day = group.days[(size_t)(file.nDay - m_nFirstDay)];
        bool& bHas = file.bPlain ? day.bPlain : day.bCompressed;
        // The first name in sorted order keeps the day and later ones become odd names, so no
        // file's size is counted twice.
        if (bHas) {
            group.odd.push_back(OddName(*file.pEntry, file.nGroup, HISTORY_ODD_SAME_DAY));
            continue;
        }
        bHas = true;
        (file.bPlain ? day.nPlainBytes : day.nCompressedBytes) = file.pEntry->nSize;
        (file.bPlain ? day.strPlainName : day.strCompressedName) = file.pEntry->strName;
    }

    // Totals over the range.
    uint64_t nPlainBytesPast = 0;
    unsigned nPlainFilesPast = 0;
    for (HistoryGroupDays& group : m_groups) {
        // Sorted again because same-day names were appended after the others.
        std::sort(group.odd.begin(), group.odd.end(),
                  [](const HistoryOddName& a, const HistoryOddName& b) { return a.strName < b.strName; });
        m_totals.nOddNames += (unsigned)group.odd.size();
        for (int i = 0; i < m_nDayCount; ++i) {
            HistoryDayFiles& day = group.days[i];
            // Each group's day adds to exactly one counter, so nToday and the four nDays sum to
            // groups times days. Today without a plain file still counts by its state.
            day.bToday = m_nFirstDay + i == m_nToday;
            if (day.bToday && day.bPlain)
                ++m_totals.nToday;
            else
                ++m_totals.nDays[day.State()];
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
                const HistoryDate date = GetDayDate(i);
                // The latest day wins. When several groups have an archive for it, the smallest
                // name is taken, so the result does not depend on group order.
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
    // These conditions also prevent a division by zero, as when all past history files are empty.
    // Two archives of 300 bytes together and three files of 3000 give 150 / 1000 = 0.15.
    if (nPlainFilesPast && m_totals.nCompressedFiles && nPlainBytesPast)
        m_totals.dRatio = ((double)m_totals.nCompressedBytes / m_totals.nCompressedFiles) /
                          ((double)nPlainBytesPast / nPlainFilesPast);
    return HISTORY_SCAN_OK;
}
