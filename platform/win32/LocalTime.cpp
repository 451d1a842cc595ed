/*
 * Converts between seconds since 1970 and local calendar fields by way of the C runtime's struct
 * tm. On failure the caller's output is left unwritten.
 */
#include "platform/LocalTime.h"

#include <ctime>

int64_t TzCurrentTime()
{
    return (int64_t)_time64(nullptr);
}

BOOL TzMakeLocalTime(const TzDateTime& local, int64_t* pTime)
{
    struct tm tm;
    TzDateTimeToTm(local, &tm);
    // The runtime converts 1970 to 3000 and gives -1 for anything else.
    __time64_t t = _mktime64(&tm);
    // No valid time is lost: -1 would be the last second of 1969.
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
    TzDateTimeFromTm(tm, pLocal);
    return TRUE;
}
