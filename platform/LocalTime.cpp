/*
 * Converts field by field between the calendar's own numbering and that of the C runtime's struct
 * tm, checking no ranges.
 */
#include "platform/LocalTime.h"

#include <ctime>

void TzDateTimeToTm(const TzDateTime& local, struct tm* pTm)
{
    *pTm = {};
    pTm->tm_year = local.nYear - 1900;
    pTm->tm_mon = local.nMonth - 1;
    pTm->tm_mday = local.nDay;
    pTm->tm_hour = local.nHour;
    pTm->tm_min = local.nMinute;
    pTm->tm_sec = local.nSecond;
    // A negative value leaves it to mktime to decide whether daylight saving time applies.
    pTm->tm_isdst = -1;
}

void TzDateTimeFromTm(const struct tm& tm, TzDateTime* pLocal)
{
    pLocal->nYear = tm.tm_year + 1900;
    pLocal->nMonth = tm.tm_mon + 1;
    pLocal->nDay = tm.tm_mday;
    pLocal->nHour = tm.tm_hour;
    pLocal->nMinute = tm.tm_min;
    pLocal->nSecond = tm.tm_sec;
}
