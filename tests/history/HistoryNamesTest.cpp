// History file names, date texts, local midnights and search patterns.
#include "HistoryFixtures.h"

namespace {

// Folds a refusal into "(none)", so a test can check a pattern and a refusal with the same string
// comparison.
std::string Pattern(int nGroup, int64_t t)
{
    WCHAR sz[64];
    if (!HistoryPattern(nGroup, t, sz, 64))
        return "(none)";
    return TzToUtf8(sz);
}

// Shared by the two date-reading tests. The fields are the raw numbers expected from the text, not
// necessarily a real calendar date.
struct DateCase {
    const char* pszText;
    int nYear, nMonth, nDay;
};

TEST(HistoryNamesTest, DateFromHistoryNameReadsTheStampAndWidensTheYear)
{
    // The stamp is the six characters after the two group digits, as YYMMDD. Years 70 to 99 belong
    // to the 1900s and 00 to 69 to the 2000s: "0A991231" gives 99 and so 1999, "01691231" gives 69
    // and so 2069.
    const DateCase cases[] = {
        {"0A150305.hst", 2015, 3, 5},   {"0A991231.hst", 1999, 12, 31},
        {"0A000101.hst", 2000, 1, 1},   {"FF700101.hsz", 1970, 1, 1},
        {"01691231.hst", 2069, 12, 31}, {"0A1x0305.hst", 2001, 3, 5}, // leading digits only
        {"0Ax10305.hst", 2000, 3, 5},                                 // no digit gives 0
        {"0A15", 2015, 0, 0},                                         // a short name reads as zeros, not past its end
    };
    for (const DateCase& c : cases) {
        // The converted string is a temporary that lives until the end of this statement, long
        // enough for the call to read it.
        HistoryDate date = DateFromHistoryName(TzFromUtf8(c.pszText).c_str());
        EXPECT_EQ(date.nYear, c.nYear) << c.pszText;
        EXPECT_EQ(date.nMonth, c.nMonth) << c.pszText;
        EXPECT_EQ(date.nDay, c.nDay) << c.pszText;
    }
}

TEST(HistoryNamesTest, DateFromTextReadsMonthDayYear)
{
    // The expected years fit two steps: a year below 100 gains 1900, and a result below 1970 then
    // gains 100. So 15 becomes 1915 and then 2015, 99 stops at 1999, 1969 becomes 2069, and 150
    // becomes 250.
    const DateCase cases[] = {
        {"03/05/15", 2015, 3, 5},     {"03/05/2015", 2015, 3, 5}, {"12/31/99", 1999, 12, 31},
        {"12/31/1970", 1970, 12, 31}, {"01/01/1969", 2069, 1, 1}, // four-digit 1900-1969 are 2000-2069
        {"03-05-2015", 2015, 3, 5},   {"03x05x15", 2015, 3, 5},   // any separators
        {"13/45/150", 250, 13, 45},                               // read as laid out; the validity check refuses it
    };
    for (const DateCase& c : cases) {
        HistoryDate date;
        ASSERT_TRUE(DateFromText(TzFromUtf8(c.pszText).c_str(), &date)) << c.pszText;
        EXPECT_EQ(date.nYear, c.nYear) << c.pszText;
        EXPECT_EQ(date.nMonth, c.nMonth) << c.pszText;
        EXPECT_EQ(date.nDay, c.nDay) << c.pszText;
    }
    HistoryDate date;
    // Fields are read at fixed positions, so month and day need two digits each. Text too short
    // for that, empty text and a null pointer are all reported as failure.
    EXPECT_FALSE(DateFromText(TZTEXT("3/5/15"), &date));
    EXPECT_FALSE(DateFromText(TZTEXT(""), &date));
    EXPECT_FALSE(DateFromText(nullptr, &date));
}

TEST(HistoryNamesTest, LocalMidnightStartsTheDayAndRollsOverTheMonthsEnd)
{
    // Later than every date below, so the rule that takes a future date one year earlier stays out
    // of this test.
    const int64_t nNow = LocalTimeOf(2024, 6, 1, 12);
    struct Case {
        HistoryDate date;
        int nYear, nMonth, nDay;
    } cases[] = {
        {{2015, 3, 5}, 2015, 3, 5},
        {{2015, 4, 31}, 2015, 5, 1}, // 31 April is 1 May
        {{2023, 2, 29}, 2023, 3, 1},
        {{1999, 12, 31}, 1999, 12, 31},
    };
    for (const Case& c : cases) {
        int64_t t;
        // Stops the test on failure because t has no value unless the call succeeds.
        ASSERT_TRUE(LocalMidnight(c.date, nNow, &t)) << c.date.nYear << "-" << c.date.nMonth << "-" << c.date.nDay;
        TzDateTime local = LocalOf(t);
        EXPECT_EQ(local.nYear, c.nYear);
        EXPECT_EQ(local.nMonth, c.nMonth);
        EXPECT_EQ(local.nDay, c.nDay);
        // None of the three parts can be negative, so a zero sum proves that hour, minute and
        // second are all zero.
        EXPECT_EQ(local.nHour * 3600 + local.nMinute * 60 + local.nSecond, 0);
    }
}

TEST(HistoryNamesTest, InvalidDatesAreAFailureValue)
{
    // Each date breaks one bound: month 1 to 12, day 1 to 31, or the earliest year. The day limit
    // does not depend on the month, which is why 31 April rolls over instead of failing here.
    const HistoryDate invalid[] = {{2015, 0, 5}, {2015, 13, 5}, {2015, 3, 0}, {2015, 3, 32}, {1899, 12, 31}};
    for (const HistoryDate& date : invalid) {
        // A marker value, to show that a refused date leaves the caller's variable as it was.
        int64_t t = 12345;
        EXPECT_FALSE(LocalMidnight(date, LocalTimeOf(2024, 6, 1), &t))
            << date.nYear << "-" << date.nMonth << "-" << date.nDay;
        EXPECT_EQ(t, 12345);
    }
}

TEST(HistoryNamesTest, ADateLaterThanNowIsTakenOneYearEarlier)
{
    // Noon, so that the midnight of the same day is already past while that of 31 December is
    // still to come.
    const int64_t nNow = LocalTimeOf(2023, 12, 1, 12);
    // The year is lowered first and the day rolled over afterwards: 29 February 2024 becomes 29
    // February 2023, which is 1 March 2023.
    struct Case {
        HistoryDate date;
        int nYear, nMonth, nDay;
    } cases[] = {
        {{2023, 12, 31}, 2022, 12, 31},
        {{2023, 12, 1}, 2023, 12, 1}, // today's midnight lies before now
        {{2023, 11, 30}, 2023, 11, 30},
        {{2024, 2, 29}, 2023, 3, 1}, // the year before has no 29 February
    };
    for (const Case& c : cases) {
        int64_t t;
        ASSERT_TRUE(LocalMidnight(c.date, nNow, &t));
        TzDateTime local = LocalOf(t);
        EXPECT_EQ(local.nYear, c.nYear) << c.date.nYear << "-" << c.date.nMonth << "-" << c.date.nDay;
        EXPECT_EQ(local.nMonth, c.nMonth);
        EXPECT_EQ(local.nDay, c.nDay);
    }
}

TEST(HistoryNamesTest, SearchPatterns)
{
    WCHAR sz[64];
    // The group is written as two upper-case hex digits, 10 as "0A". Any negative number, not only
    // -1, stands for all groups and puts wildcards in all eight places of the stem.
    const struct {
        int nGroup;
        const char* pszPattern;
    } aged[] = {{10, "0A*.hst"}, {0, "00*.hst"}, {255, "FF*.hst"}, {-1, "????????.hst"}, {-7, "????????.hst"}};
    for (const auto& c : aged) {
        ASSERT_TRUE(AgedHistoryPattern(c.nGroup, sz, 64));
        EXPECT_EQ(TzToUtf8(sz), c.pszPattern);
    }
    EXPECT_FALSE(AgedHistoryPattern(256, sz, 64)) << "three hex digits would shift the date in the name";

    // Unlike the aged patterns, these name one day and look for the compressed extension. With a
    // negative group only the two group digits become wildcards; the date stays fixed.
    EXPECT_EQ(Pattern(10, LocalTimeOf(2015, 3, 5)), "0A150305.hsz");
    EXPECT_EQ(Pattern(-1, LocalTimeOf(2015, 3, 5, 23, 59, 59)), "??150305.hsz");
    EXPECT_EQ(Pattern(255, LocalTimeOf(2000, 1, 1)), "FF000101.hsz");
    EXPECT_EQ(Pattern(1, LocalTimeOf(1999, 12, 31)), "01991231.hsz");
    // The last year that two digits can carry, matching the range DateFromHistoryName reads back.
    EXPECT_EQ(Pattern(1, LocalTimeOf(2069, 12, 31)), "01691231.hsz");
    EXPECT_EQ(Pattern(1, LocalTimeOf(2070, 1, 1)), "(none)") << "70 names 1970";
    EXPECT_EQ(Pattern(256, LocalTimeOf(2015, 3, 5)), "(none)");
}

TEST(HistoryNamesTest, ExtensionsChangeOnlyWhenExactlyLowerCase)
{
    // A null pszResult marks a name that must be refused. "hst" is shorter than the extension
    // itself, so the comparison must not reach back before the start of the name.
    struct Case {
        const char *pszName, *pszFrom, *pszTo, *pszResult;
    } cases[] = {
        {"0A150305.hst", ".hst", ".hsz", "0A150305.hsz"},
        {"0A150305.hsz", ".hsz", ".hst", "0A150305.hst"},
        {"0A150305.HST", ".hst", ".hsz", nullptr},
        {"0A150305.Hsz", ".hsz", ".hst", nullptr},
        {"0A150305.hst.bak", ".hst", ".hsz", nullptr},
        {"0A150305.hsz", ".hst", ".hsz", nullptr},
        {"hst", ".hst", ".hsz", nullptr},
    };
    for (const Case& c : cases) {
        TzString result = TZTEXT("untouched");
        BOOL bChanged = ChangeHistoryExtension(TzFromUtf8(c.pszName).c_str(), TzFromUtf8(c.pszFrom).c_str(),
                                               TzFromUtf8(c.pszTo).c_str(), &result);
        EXPECT_EQ(bChanged, c.pszResult != nullptr) << c.pszName;
        // A refusal must leave the output string alone, so the marker text is expected in place of
        // the null result.
        EXPECT_EQ(TzToUtf8(result), c.pszResult ? c.pszResult : "untouched") << c.pszName;
    }
}

using HistoryNamesBerlinTest = BerlinTimeTest;

// The fixed UTC value holds only for Berlin time, which the fixture provides. Midnight on 29 March
// still has the winter offset of one hour, hence 23:00 UTC the day before.
TEST_F(HistoryNamesBerlinTest, MidnightsFollowDaylightSavingTime)
{
    int64_t tWinter, tSummer;
    const int64_t nNow = LocalTimeOf(2016, 1, 1);
    ASSERT_TRUE(LocalMidnight({2015, 3, 29}, nNow, &tWinter));
    ASSERT_TRUE(LocalMidnight({2015, 3, 30}, nNow, &tSummer));
    EXPECT_EQ(tWinter, 1427583600) << "2015-03-28 23:00 UTC";
    EXPECT_EQ(tSummer - tWinter, 23 * 3600) << "the day summer time begins has 23 hours";
    // The two variables swap order here: the summer midnight now comes first, and the day between
    // them has 25 hours.
    ASSERT_TRUE(LocalMidnight({2015, 10, 25}, nNow, &tSummer));
    ASSERT_TRUE(LocalMidnight({2015, 10, 26}, nNow, &tWinter));
    EXPECT_EQ(tWinter - tSummer, 25 * 3600);
}

TEST_F(HistoryNamesBerlinTest, StepsOfADayAreCalendarDaysAcrossDaylightSavingTime)
{
    // Days of 25 hours (end of summer time) and of 23 hours (its start),
    // and the ends of a month and a year.
    const struct {
        HistoryDate from;
        std::vector<std::string> patterns;
    } cases[] = {
        {{2026, 10, 23}, {"??261023.hsz", "??261024.hsz", "??261025.hsz", "??261026.hsz", "??261027.hsz"}},
        {{2015, 10, 24}, {"??151024.hsz", "??151025.hsz", "??151026.hsz"}},
        {{2015, 3, 28}, {"??150328.hsz", "??150329.hsz", "??150330.hsz", "??150331.hsz", "??150401.hsz"}},
        {{2015, 12, 31}, {"??151231.hsz", "??160101.hsz"}},
    };
    for (const auto& c : cases) {
        int64_t t;
        ASSERT_TRUE(LocalMidnight(c.from, LocalTimeOf(2027, 1, 1), &t));
        std::vector<std::string> patterns;
        // Each step starts from the midnight before it. Adding 86400 seconds instead would turn 25
        // October 2026 00:00 into 23:00 of the same day and list 261025 twice; in spring it would
        // land on 01:00, which the zero check below catches.
        for (size_t i = 0; i < c.patterns.size(); ++i, t = NextHistoryDay(t)) {
            patterns.push_back(Pattern(-1, t));
            const TzDateTime local = LocalOf(t);
            EXPECT_EQ(local.nHour * 3600 + local.nMinute * 60 + local.nSecond, 0) << patterns.back();
        }
        EXPECT_EQ(patterns, c.patterns);
    }
}

} // namespace
