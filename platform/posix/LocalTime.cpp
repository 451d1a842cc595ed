/*
 * Converts between seconds since the epoch and local calendar time, using the C library's time
 * zone rules.
 */
#include "platform/LocalTime.h"

#include <ctime>

int64_t TzCurrentTime()
{
    return (int64_t)std::time(nullptr);
}

BOOL TzMakeLocalTime(const TzDateTime& local, int64_t* pTime)
{
    struct tm tm;
    TzDateTimeToTm(local, &tm);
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
    // Where time_t is narrower than 64 bits, a value that does not survive the conversion is
    // refused instead of wrapping to another date.
    if ((int64_t)tt != t)
        return FALSE;
    struct tm tm;
    if (!::localtime_r(&tt, &tm))
        return FALSE;
    TzDateTimeFromTm(tm, pLocal);
    return TRUE;
}
