// The clock and local time: seconds since 1970 (UTC) to and from the local
// calendar, with daylight saving time decided by the platform for each date.
#pragma once

#include "platform/Types.h"

#include <cstdint>

struct TzDateTime {
    int nYear = 1970;
    int nMonth = 1; // 1 to 12
    int nDay = 1;   // 1 to 31
    int nHour = 0;
    int nMinute = 0;
    int nSecond = 0;
};

// The current time in seconds since 1970.
int64_t TzCurrentTime();
// The time of a local date and time. Fields past their range roll over (31
// April is 1 May). FALSE when the platform cannot convert it.
BOOL TzMakeLocalTime(const TzDateTime& local, int64_t* pTime);
// The local date and time of t. FALSE when the platform cannot convert it.
BOOL TzLocalTime(int64_t t, TzDateTime* pLocal);

struct tm;
// For the backends: a date and time as the C runtime's broken-down local
// time (daylight saving time left to the runtime), and back.
void TzDateTimeToTm(const TzDateTime& local, struct tm* pTm);
void TzDateTimeFromTm(const struct tm& tm, TzDateTime* pLocal);
