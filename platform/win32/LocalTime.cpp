#include "platform/LocalTime.h"

#include <ctime>

int64_t TzCurrentTime()
{
    return (int64_t)_time64(nullptr);
}

BOOL TzMakeLocalTime(const TzDateTime& local, int64_t* pTime)
{
    struct tm tm = {};
    tm.tm_year = local.nYear - 1900;
    tm.tm_mon = local.nMonth - 1;
    tm.tm_mday = local.nDay;
    tm.tm_hour = local.nHour;
    tm.tm_min = local.nMinute;
    tm.tm_sec = local.nSecond;
    tm.tm_isdst = -1;
    // The runtime converts 1970 to 3000 and gives -1 for anything else.
    __time64_t t = _mktime64(&tm);
    if (t == -1)
        return FALSE;
    *pTime = (int64_t)t;
    return TRUE;
}

BOOL TzLocalTime(int64_t t, TzDateTime* pLocal)
{
    __time64_t tt = (__time64_t)t;
    struct tm tm;
    if (_localtime64_s(&tm, &tt) != 0)
        return FALSE;
    pLocal->nYear = tm.tm_year + 1900;
    pLocal->nMonth = tm.tm_mon + 1;
    pLocal->nDay = tm.tm_mday;
    pLocal->nHour = tm.tm_hour;
    pLocal->nMinute = tm.tm_min;
    pLocal->nSecond = tm.tm_sec;
    return TRUE;
}
