#include "history/HistoryNames.h"

#include "platform/LocalTime.h"

const WCHAR HISTORY_EXT_PLAIN[] = TZTEXT(".hst");
const WCHAR HISTORY_EXT_COMPRESSED[] = TZTEXT(".hsz");

namespace {

// The leading digits of the two characters at psz, 0 when there are none.
// Stops at the terminator, so a short name reads as zeros, not past its end.
int ReadNameDigits(const WCHAR* psz)
{
    int nValue = 0;
    for (int i = 0; i < 2 && psz[i] >= '0' && psz[i] <= '9'; ++i)
        nValue = nValue * 10 + (psz[i] - '0');
    return nValue;
}

// The number of the text's two characters at nPlace, as _wtoi reads them.
int ReadTextPair(const WCHAR* pszText, size_t nPlace)
{
    WCHAR sz[3] = {pszText[nPlace], pszText[nPlace + 1], 0};
    return TzToInt(sz);
}

BOOL MidnightOf(int nYear, int nMonth, int nDay, int64_t* pTime)
{
    TzDateTime local;
    local.nYear = nYear;
    local.nMonth = nMonth;
    local.nDay = nDay;
    return TzMakeLocalTime(local, pTime);
}

// The local midnight that began the day of t.
BOOL StartOfDay(int64_t t, int64_t* pStart)
{
    TzDateTime local;
    if (!TzLocalTime(t, &local))
        return FALSE;
    local.nHour = local.nMinute = local.nSecond = 0;
    return TzMakeLocalTime(local, pStart);
}

} // namespace

int HistoryFullYear(int nYear)
{
    if (nYear < 100)
        nYear += 1900;
    if (nYear < 1970)
        nYear += 100;
    return nYear;
}

HistoryDate DateFromHistoryName(const WCHAR* pszName)
{
    HistoryDate date;
    const size_t nLength = TzStrLen(pszName);
    // Reads stop at the terminator, never past it.
    date.nYear = HistoryFullYear(nLength > 2 ? ReadNameDigits(pszName + 2) : 0);
    date.nMonth = nLength > 4 ? ReadNameDigits(pszName + 4) : 0;
    date.nDay = nLength > 6 ? ReadNameDigits(pszName + 6) : 0;
    return date;
}

BOOL DateFromText(const WCHAR* pszText, HistoryDate* pDate)
{
    if (TzStrLen(pszText) < 7)
        return FALSE;
    pDate->nYear = HistoryFullYear(TzToInt(pszText + 6));
    pDate->nDay = ReadTextPair(pszText, 3);
    pDate->nMonth = ReadTextPair(pszText, 0);
    return TRUE;
}

BOOL IsValidHistoryDate(const HistoryDate& date)
{
    return date.nYear >= 1900 && date.nMonth >= 1 && date.nMonth <= 12 && date.nDay >= 1 && date.nDay <= 31;
}

BOOL LocalMidnight(const HistoryDate& date, int64_t nNow, int64_t* pTime)
{
    if (!IsValidHistoryDate(date))
        return FALSE;
    int64_t t;
    if (!MidnightOf(date.nYear, date.nMonth, date.nDay, &t))
        return FALSE;
    if (t > nNow) {
        if (date.nYear - 1 < 1900 || !MidnightOf(date.nYear - 1, date.nMonth, date.nDay, &t))
            return FALSE;
    }
    *pTime = t;
    return TRUE;
}

int64_t NextHistoryDay(int64_t t)
{
    TzDateTime local;
    int64_t tNext;
    if (TzLocalTime(t, &local)) {
        ++local.nDay; // rolls over into the next month and year
        local.nHour = local.nMinute = local.nSecond = 0;
        if (TzMakeLocalTime(local, &tNext) && tNext > t)
            return tNext;
    }
    // Only outside the platform's range, where no name can be built anyway.
    return t + HISTORY_DAY_SECONDS;
}

BOOL IsLiveHistoryDate(const HistoryDate& date, int64_t nNow)
{
    int64_t t, nToday;
    if (!IsValidHistoryDate(date) || !MidnightOf(date.nYear, date.nMonth, date.nDay, &t) || !StartOfDay(nNow, &nToday))
        return FALSE;
    return t >= nToday && t < NextHistoryDay(NextHistoryDay(nToday));
}

BOOL AgedHistoryPattern(int nGroup, WCHAR* pszPattern, size_t nCap)
{
    if (nGroup > HISTORY_MAX_GROUP)
        return FALSE;
    if (nGroup >= 0)
        return TzFormat(pszPattern, nCap, "%02X*.hst", (unsigned)nGroup);
    return TzFormat(pszPattern, nCap, "????????.hst");
}

BOOL HistoryPattern(int nGroup, int64_t t, WCHAR* pszPattern, size_t nCap)
{
    TzDateTime local;
    if (nGroup > HISTORY_MAX_GROUP || !TzLocalTime(t, &local))
        return FALSE;
    // Outside these years the two digits would name another century.
    if (local.nYear < HISTORY_FIRST_YEAR || local.nYear > HISTORY_LAST_YEAR)
        return FALSE;
    const int nYearPart = local.nYear % 100;
    if (nGroup >= 0)
        return TzFormat(pszPattern, nCap, "%02X%02d%02d%02d.hsz", (unsigned)nGroup, nYearPart, local.nMonth,
                        local.nDay);
    return TzFormat(pszPattern, nCap, "??%02d%02d%02d.hsz", nYearPart, local.nMonth, local.nDay);
}

BOOL ChangeHistoryExtension(const WCHAR* pszName, const WCHAR* pszFrom, const WCHAR* pszTo, TzString* pResult)
{
    const size_t nName = TzStrLen(pszName), nFrom = TzStrLen(pszFrom);
    if (nName < nFrom || TzStrCmp(pszName + nName - nFrom, pszFrom) != 0)
        return FALSE;
    *pResult = TzString(pszName, nName - nFrom) + pszTo;
    return TRUE;
}
