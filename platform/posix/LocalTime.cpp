#include "platform/LocalTime.h"

#include <ctime>

int64_t TzCurrentTime()
{
    return (int64_t)std::time(nullptr);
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
    // -1 is also a valid time; a successful conversion always sets tm_wday.
    tm.tm_wday = -1;
    time_t t = ::mktime(&tm);
    if (t == (time_t)-1 && tm.tm_wday == -1)
        return FALSE;
    *pTime = (int64_t)t;
    return TRUE;
}

BOOL TzLocalTime(int64_t t, TzDateTime* pLocal)
{
    time_t tt = (time_t)t;
    if ((int64_t)tt != t)
        return FALSE;
    struct tm tm;
    if (!::localtime_r(&tt, &tm))
        return FALSE;
    pLocal->nYear = tm.tm_year + 1900;
    pLocal->nMonth = tm.tm_mon + 1;
    pLocal->nDay = tm.tm_mday;
    pLocal->nHour = tm.tm_hour;
    pLocal->nMinute = tm.tm_min;
    pLocal->nSecond = tm.tm_sec;
    return TRUE;
}
