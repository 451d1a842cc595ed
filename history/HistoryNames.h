// History file names and their dates.
//
// The host writes one history file per group and day, named GGYYMMDD.hst:
// the group in two upper-case hex digits, then the year's last two digits,
// the month and the day. Its compressed form has the same eight characters
// and the extension ".hsz". Dates are local dates; times are seconds since
// 1970. None of these functions throws: an unusable date is a FALSE result.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>

constexpr int64_t HISTORY_DAY_SECONDS = 86400;
// Two hex digits hold the group; a longer group would shift the date out
// of its places in the name.
constexpr int HISTORY_MAX_GROUP = 0xFF;
// Two-digit years name 1970 to 2069.
constexpr int HISTORY_FIRST_YEAR = 1970;
constexpr int HISTORY_LAST_YEAR = 2069;

extern const WCHAR HISTORY_EXT_PLAIN[];      // ".hst"
extern const WCHAR HISTORY_EXT_COMPRESSED[]; // ".hsz"

struct HistoryDate {
    int nYear = 0;
    int nMonth = 0;
    int nDay = 0;
};

// Widens a year below 100 by 1900, then one below 1970 by a further 100:
// 70..99 are 1970..1999, 00..69 are 2000..2069, and four-digit 1900..1969
// are read as 2000..2069.
int HistoryFullYear(int nYear);

// The date stamp of a history file name (characters 2-3 year, 4-5 month,
// 6-7 day, each read as its leading digits, none giving 0). It may be
// invalid; LocalMidnight tells.
HistoryDate DateFromHistoryName(const WCHAR* pszName);

// A job's date text, month/day/year with any separator characters at
// places 2 and 5 ("12/31/15", "12/31/2015"). FALSE when the text is shorter
// than 7 characters; the date may still be invalid.
BOOL DateFromText(const WCHAR* pszText, HistoryDate* pDate);

// Year from 1900, month 1 to 12, day 1 to 31.
BOOL IsValidHistoryDate(const HistoryDate& date);

// The local midnight that starts the date; a day past the month's end rolls
// over (31 April is 1 May). A midnight later than nNow is taken one year
// earlier. FALSE when the date is not valid or cannot be converted.
BOOL LocalMidnight(const HistoryDate& date, int64_t nNow, int64_t* pTime);

// The search pattern for the history files of a group: "0A*.hst" for group
// 10, "????????.hst" for a negative group. FALSE for a group above 255.
BOOL AgedHistoryPattern(int nGroup, WCHAR* pszPattern, size_t nCap);

// The search pattern for the compressed history files of the local date of
// t: "0A150305.hsz" for group 10, "??150305.hsz" for a negative group. FALSE
// for a group above 255, or a date whose year a name cannot hold.
BOOL HistoryPattern(int nGroup, int64_t t, WCHAR* pszPattern, size_t nCap);

// The next day of a range: the local midnight that starts the calendar day
// after the one of t. Where daylight saving time begins or ends a day has
// 23 or 25 hours, so this is never simply t + 86400 (that would meet one
// date twice and fall a date behind).
int64_t NextHistoryDay(int64_t t);

// TRUE when the date, as the name writes it, is the local date of nNow or
// the day after: the host may still be writing that file. Tomorrow counts
// too, as a host that names its files by another time zone, or a clock a
// few hours off, writes tomorrow's file today; the one-year-back rule of
// LocalMidnight would make it a year old.
BOOL IsLiveHistoryDate(const HistoryDate& date, int64_t nNow);

// pszName with its extension pszFrom replaced by pszTo. FALSE, leaving
// *pResult alone, unless the name ends exactly in pszFrom, letter case
// included: "0A150305.HST" is not a history file of ours.
BOOL ChangeHistoryExtension(const WCHAR* pszName, const WCHAR* pszFrom, const WCHAR* pszTo, TzString* pResult);
