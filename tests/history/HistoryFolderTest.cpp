/*
 * Checks the view of days, groups and odd names that CHistoryFolder builds from the file names and
 * sizes in a folder. The tests that scan fill a scratch folder first, then scan it, then read the
 * getters, which answer from that scan. The scans of that folder go through one helper that pins
 * the time to the fixture's noon, so ages and the last day shown do not depend on the clock. Two
 * tests go on to run CompressAgedHistory on the same folder at the same pinned time and compare
 * the files it took with the forecast made before. The last test needs no folder and converts
 * dates to day numbers and back.
 */
#include "history/HistoryFolderFixture.h"

#include "history/HistoryFolder.h"

namespace {

// Keeps a folder and the scan of it together. The folder must be filled before Scan is called;
// scanning again with other options is allowed and gives the getters new results.
struct ScannedFolder {
    ScratchFolder folder;
    CHistoryFolder history;

    HistoryScanResult Scan(HistoryFolderOptions options = HistoryFolderOptions())
    {
        // The options come by value, so the pinned time replaces whatever nNow the caller set and
        // leaves the caller's own options unchanged for a second scan.
        options.nNow = FixtureNow();
        return history.Scan(TzFromUtf8(folder.Path()).c_str(), options);
    }
    const HistoryGroupDays* Group(int nGroup) const
    {
        for (const HistoryGroupDays& group : history.GetGroups())
            if (group.nGroup == nGroup)
                return &group;
        // Null means that the last scan lists no such group. Day uses the result unchecked, so it
        // may be asked just for groups that the test knows are there.
        return nullptr;
    }
    // The day nDaysBack days before today.
    const HistoryDayFiles& Day(int nGroup, int nDaysBack) const
    {
        // The days run from the oldest to today, so today is the last index. With 35 days, 9 days
        // back is index 35 - 1 - 9 = 25; nDaysBack must stay below the day count.
        return Group(nGroup)->days[history.GetDayCount() - 1 - nDaysBack];
    }
};

std::string Iso(const HistoryDate& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", date.nYear, date.nMonth, date.nDay);
    return sz;
}

TEST(HistoryFolderTest, EveryStateOfTheFixtureByTheJobsRules)
{
    ScannedFolder scanned;
    WriteHistoryFolderFixture(scanned.folder);
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan());
    const CHistoryFolder& history = scanned.history;

    // From the oldest day found to today.
    ASSERT_EQ(35, history.GetDayCount());
    // Going 18 days back from 18 March gives 28 February, and 16 more give the 12th. These 34 days
    // and today make the 35.
    EXPECT_EQ("2015-02-12", Iso(history.GetDayDate(0)));
    EXPECT_EQ("2015-03-18", Iso(history.GetToday()));
    // Weekdays count from Monday as 0, which makes Thursday 3.
    EXPECT_EQ(3, history.GetWeekday(0)); // a Thursday
    ASSERT_EQ(2u, history.GetGroups().size());

    // Group 0B is missing 4 days back, on 14 March, although 0B150314.HST exists: a name with its
    // extension in capitals does not fill the day. The last row shows that bToday marks the date,
    // whether or not the group has a file for it.
    struct {
        int nGroup, nDaysBack;
        HistoryDayState nState;
        bool bToday;
    } const cases[] = {
        {0x0A, 34, HISTORY_DAY_COMPRESSED, false}, {0x0A, 22, HISTORY_DAY_MISSING, false},
        {0x0A, 15, HISTORY_DAY_MISSING, false},    {0x0A, 10, HISTORY_DAY_COMPRESSED, false},
        {0x0A, 9, HISTORY_DAY_BOTH, false},        {0x0A, 8, HISTORY_DAY_PLAIN, false},
        {0x0A, 1, HISTORY_DAY_PLAIN, false},       {0x0A, 0, HISTORY_DAY_PLAIN, true},
        {0x0B, 34, HISTORY_DAY_COMPRESSED, false}, {0x0B, 20, HISTORY_DAY_MISSING, false},
        {0x0B, 4, HISTORY_DAY_MISSING, false},     {0x0B, 1, HISTORY_DAY_BOTH, false},
        {0x0B, 0, HISTORY_DAY_MISSING, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FixtureName(c.nGroup, c.nDaysBack, ""));
        const HistoryDayFiles& day = scanned.Day(c.nGroup, c.nDaysBack);
        EXPECT_EQ(c.nState, day.State());
        EXPECT_EQ(c.bToday, day.bToday);
    }
    // Sizes are the files' own.
    const HistoryDayFiles& both = scanned.Day(0x0A, 9);
    EXPECT_EQ(ReadWholeFile(scanned.folder / FixtureName(0x0A, 9, ".hst")).size(), both.nPlainBytes);
    EXPECT_EQ(ReadWholeFile(scanned.folder / FixtureName(0x0A, 9, ".hsz")).size(), both.nCompressedBytes);
    EXPECT_EQ(TzFromUtf8(FixtureName(0x0A, 9, ".hsz")), both.strCompressedName);

    // Listed in the order the loops below collect them: group by group, by name within a group,
    // then the names that belong to no group, which carry -1.
    struct {
        int nGroup;
        const char* pszName;
        HistoryOddReason nReason;
    } const odd[] = {
        {0x0A, "0A150231.hst", HISTORY_ODD_NO_SUCH_DAY},
        {0x0A, "0A151301.hst", HISTORY_ODD_NO_DATE},
        {0x0B, "0B150314.HST", HISTORY_ODD_EXTENSION_CASE},
        {-1, "ZZ150310.hst", HISTORY_ODD_NO_GROUP},
    };
    std::vector<const HistoryOddName*> found;
    for (const HistoryGroupDays& group : history.GetGroups())
        for (const HistoryOddName& name : group.odd)
            found.push_back(&name);
    for (const HistoryOddName& name : history.GetOtherNames())
        found.push_back(&name);
    // Stops the test before odd[i] could run past its four rows. It also shows that
    // 0A150301.hsz.bak is not reported as an odd name.
    ASSERT_EQ(4u, found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(odd[i].pszName, TzToUtf8(found[i]->strName));
        EXPECT_EQ(odd[i].nGroup, found[i]->nGroup);
        EXPECT_EQ(odd[i].nReason, found[i]->nReason);
    }

    const HistoryFolderTotals& totals = history.GetTotals();
    // Group 0A has 25 days from 34 to 10 back, less the two missing ones; group 0B adds those 34
    // and 2 days back.
    EXPECT_EQ(23u + 2u, totals.nDays[HISTORY_DAY_COMPRESSED]);
    // The days 8 to 1 back of group 0A. Its file of today is plain too, but is counted in nToday
    // instead.
    EXPECT_EQ(8u, totals.nDays[HISTORY_DAY_PLAIN]);
    EXPECT_EQ(2u, totals.nDays[HISTORY_DAY_BOTH]);
    // Two days of 0A, the days 33 to 3 back of 0B, and 0B's today, which counts as missing because
    // it has no file. With 25, 8, 2 and the one in nToday this adds up to 70, two groups of 35
    // days.
    EXPECT_EQ(2u + 31u + 1u, totals.nDays[HISTORY_DAY_MISSING]);
    EXPECT_EQ(1u, totals.nToday);
    EXPECT_EQ(4u, totals.nOddNames);
    // Files are counted here, not days, so a day with both adds to this number and to the next. 0A
    // has ten plain files, 9 to 0 days back, and 0B has one; odd names are left out.
    EXPECT_EQ(11u, totals.nPlainFiles);
    EXPECT_EQ(27u, totals.nCompressedFiles);
    ASSERT_TRUE(totals.bOldestPlain);
    // The day 9 back, which has an archive as well: a plain file counts as the oldest even when it
    // is already compressed.
    EXPECT_EQ("2015-03-09", Iso(totals.oldestPlain));
    ASSERT_TRUE(totals.bNewestArchive);
    EXPECT_EQ("2015-03-17", Iso(totals.newestArchive));
    EXPECT_EQ(TZTEXT("0B150317.hsz"), totals.strNewestArchive);
    EXPECT_GT(totals.dRatio, 0.0);
    EXPECT_LT(totals.dRatio, 1.0);
    // No job days were set in the options, so there is no forecast.
    EXPECT_EQ(0, history.GetForecast().nDays);
}

// The forecast takes what CompressAgedHistory would: every history file it
// can date that is more than N days old, odd names included.
TEST(HistoryFolderTest, ForecastMatchesTheCompressionJob)
{
    // The last case takes no file: 0B's one dated plain file with a small extension is a day old.
    // It covers an empty forecast.
    struct {
        int nGroup, nDays;
    } const cases[] = {{-1, 5}, {0x0A, 5}, {-1, 1}, {0x0B, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.nGroup) + ", days " + std::to_string(c.nDays));
        ScannedFolder scanned;
        WriteHistoryFolderFixture(scanned.folder);
        HistoryFolderOptions options;
        options.nGroup = c.nGroup;
        options.nJobDays = c.nDays;
        ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
        // The forecast has to be made before the job runs, since the job replaces the very files
        // it counts.
        const HistoryJobForecast forecast = scanned.history.GetForecast();

        TestJob job(scanned.folder.Path(), c.nGroup, c.nDays);
        CRecordingObserver observer;
        ASSERT_EQ(HISTORY_JOB_DONE, CompressAgedHistory(job.record, &observer, FixtureNow()));
        const std::vector<std::string> done = observer.Names(HISTORY_DONE);
        EXPECT_EQ(done.size(), forecast.nFiles);
        std::vector<std::string> days;
        for (const std::string& name : done) {
            int64_t t = 0;
            EXPECT_TRUE(LocalMidnight(DateFromHistoryName(TzFromUtf8(name).c_str()), FixtureNow(), &t));
            const TzDateTime local = LocalOf(t);
            // Group 0 and no extension give "00" and six digits; without the first two, 3 March
            // 2015 is "150303". Such texts sort by date within one century.
            days.push_back(HistoryName(0, local, "").substr(2));
        }
        std::sort(days.begin(), days.end());
        // A job that took nothing has no first or last day, and front() and back() must not be
        // called on an empty vector.
        if (!days.empty()) {
            EXPECT_EQ(
                days.front(),
                HistoryName(0, forecast.oldest.nYear, forecast.oldest.nMonth, forecast.oldest.nDay, "").substr(2));
            EXPECT_EQ(
                days.back(),
                HistoryName(0, forecast.newest.nYear, forecast.newest.nMonth, forecast.newest.nDay, "").substr(2));
        }
        EXPECT_EQ(c.nDays, forecast.nDays);
    }
}

TEST(HistoryFolderTest, ForecastNamesTheDaysAndTheArchivesItReplaces)
{
    ScannedFolder scanned;
    WriteHistoryFolderFixture(scanned.folder);
    HistoryFolderOptions options;
    options.nJobDays = 5;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    const HistoryJobForecast& forecast = scanned.history.GetForecast();
    // 0A: 9 (beside its archive) to 5 days back, and 31 February read as 3
    // March; the name without a group.
    EXPECT_EQ(7u, forecast.nFiles);
    // Of the seven, just the file 9 days back has an archive beside it that the job would write
    // anew.
    EXPECT_EQ(1u, forecast.nReplaced);
    EXPECT_EQ("2015-03-03", Iso(forecast.oldest));
    // At noon the file of 13 March is five and a half days old and passes the limit of 5; that of
    // the 14th does not.
    EXPECT_EQ("2015-03-13", Iso(forecast.newest));
}

// Ranges of days: a start date later than today is last year's, and no
// range runs past today.
TEST(HistoryFolderTest, RangeFromAStartDate)
{
    // The second range would run to 8 April and is cut at today, which leaves the 10th to the
    // 18th, nine days. Month and day need two digits each, so "3/1/15" is refused as a date.
    struct {
        const char* pszFrom;
        int nDays;
        HistoryScanResult nResult;
        const char* pszFirst;
        int nCount;
    } const cases[] = {
        {"03/01/2015", 5, HISTORY_SCAN_OK, "2015-03-01", 5},
        {"03/10/15", 30, HISTORY_SCAN_OK, "2015-03-10", 9},
        {"03/20/2015", 3, HISTORY_SCAN_OK, "2014-03-20", 3},
        {"13/01/2015", 3, HISTORY_SCAN_DATE, "", 0},
        {"3/1/15", 3, HISTORY_SCAN_DATE, "", 0},
        {"03/01/2015", 0, HISTORY_SCAN_DAYS, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFrom);
        ScannedFolder scanned;
        // The one file is of 3 March 2015. The range in 2014 does not contain it and still has its
        // three days, so the range sets the count, not the files.
        WriteFixtureDay(scanned.folder, 0x0A, 15, true, false);
        const TzString from = TzFromUtf8(c.pszFrom);
        HistoryFolderOptions options;
        // The options hold a bare pointer, so the string must live until the scan is over.
        options.pszFrom = from.c_str();
        options.nRangeDays = c.nDays;
        ASSERT_EQ(c.nResult, scanned.Scan(options));
        if (c.nResult != HISTORY_SCAN_OK)
            continue;
        ASSERT_EQ(c.nCount, scanned.history.GetDayCount());
        EXPECT_EQ(c.pszFirst, Iso(scanned.history.GetDayDate(0)));
    }
}

// A date later than tomorrow is last year's; tomorrow's file may be the
// one the host writes, and the jobs leave it alone.
TEST(HistoryFolderTest, NamesDatedAfterToday)
{
    ScannedFolder scanned;
    WriteWholeFile(scanned.folder / "0A150320.hst", BytesOf("a year old"));
    WriteWholeFile(scanned.folder / "0A150319.hst", BytesOf("tomorrow"));
    HistoryFolderOptions options;
    options.nJobDays = 1;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    // Tomorrow is 19 March, so the 20th is the first date that is moved back a year. It then
    // becomes the oldest day and the start of the view.
    EXPECT_EQ("2014-03-20", Iso(scanned.history.GetDayDate(0)));
    const HistoryGroupDays& group = scanned.history.GetGroups()[0];
    EXPECT_EQ(HISTORY_DAY_PLAIN, group.days[0].State());
    ASSERT_EQ(1u, group.odd.size());
    EXPECT_EQ(TZTEXT("0A150319.hst"), group.odd[0].strName);
    EXPECT_EQ(HISTORY_ODD_TOMORROW, group.odd[0].nReason);

    TestJob job(scanned.folder.Path(), -1, 1);
    CRecordingObserver observer;
    ASSERT_EQ(HISTORY_JOB_DONE, CompressAgedHistory(job.record, &observer, FixtureNow()));
    EXPECT_EQ(std::vector<std::string> {"0A150320.hst"}, observer.Names(HISTORY_DONE));
    // This still reads the forecast of the scan made before the job, and it agrees with the one
    // file the job took.
    EXPECT_EQ(1u, scanned.history.GetForecast().nFiles);
}

TEST(HistoryFolderTest, GroupFilterAndUnusableInput)
{
    ScannedFolder scanned;
    WriteHistoryFolderFixture(scanned.folder);
    HistoryFolderOptions options;
    options.nGroup = 0x0B;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    ASSERT_EQ(1u, scanned.history.GetGroups().size());
    EXPECT_EQ(0x0B, scanned.history.GetGroups()[0].nGroup);
    EXPECT_TRUE(scanned.history.GetOtherNames().empty());
    // The archives 34, 2 and 1 days back; those of group 0A no longer count.
    EXPECT_EQ(3u, scanned.history.GetTotals().nCompressedFiles);

    // A group without a file is still shown, all missing.
    options.nGroup = 0x0C;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    ASSERT_EQ(1u, scanned.history.GetGroups().size());
    // With no file to set an oldest day, the view shrinks to today alone.
    EXPECT_EQ(1, scanned.history.GetDayCount());

    // A group is two hex digits in a name, so 255 is the highest.
    options.nGroup = 256;
    EXPECT_EQ(HISTORY_SCAN_GROUP, scanned.Scan(options));
    CHistoryFolder missing;
    EXPECT_EQ(HISTORY_SCAN_FOLDER, missing.Scan(scanned.folder.Wide("nowhere").c_str(), HistoryFolderOptions()));
}

TEST(HistoryFolderTest, DayNumbersRoundTripTheCalendar)
{
    // Numbers count days from 1 January 1970 and go below zero before it. For 29 February 2000: 30
    // years of 365 days, 7 leap days, 31 days of January and 28 of February make 10950 + 7 + 59 =
    // 11016.
    struct {
        int nYear, nMonth, nDay;
        int64_t nNumber;
    } const cases[] = {
        {1970, 1, 1, 0}, {2000, 2, 29, 11016}, {2015, 3, 18, 16512}, {2069, 12, 31, 36524}, {1969, 12, 31, -1},
    };
    for (const auto& c : cases) {
        HistoryDate date;
        date.nYear = c.nYear;
        date.nMonth = c.nMonth;
        date.nDay = c.nDay;
        EXPECT_EQ(c.nNumber, HistoryDayNumber(date));
        EXPECT_EQ(Iso(date), Iso(HistoryDateOfDay(c.nNumber)));
    }
}

} // namespace
