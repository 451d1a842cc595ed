/*
 * Scans scratch history folders as if it were noon on 18 March 2015 and compares the day table,
 * odd names, totals and forecast with values worked out by hand. ScannedFolder pairs a folder with
 * its scanner: a test writes files first, scans, then reads days by their distance from today.
 * Where a forecast is tested against the compression job, the job runs in the same folder after
 * the scan, because it turns the history files the scan counted into archives. Further tests cover
 * start dates, archive headers and refused options, and the last checks the day arithmetic without
 * a folder.
 */
#include "history/HistoryFolderFixture.h"

#include "history/HistoryFolder.h"

namespace {

// The folder must be filled before Scan is called, and Group and Day read the result of the latest
// scan. A test that loops over cases makes a new one in each round, so files of one case do not
// reach the next.
struct ScannedFolder {
    ScratchFolder folder;
    CHistoryFolder history;

    // The options come by value, so pinning the time here leaves the caller's copy alone. Any nNow
    // a test sets is overwritten; without the pin the expected dates and day counts would move
    // with the clock.
    HistoryScanResult Scan(HistoryFolderOptions options = HistoryFolderOptions())
    {
        options.nNow = FixtureNow();
        return history.Scan(TzFromUtf8(folder.Path()).c_str(), options);
    }
    // Gives nullptr when the scan lists no such group. Day dereferences the result unchecked, so a
    // test may ask Day only for groups it knows to be listed.
    const HistoryGroupDays* Group(int nGroup) const
    {
        for (const HistoryGroupDays& group : history.GetGroups())
            if (group.nGroup == nGroup)
                return &group;
        return nullptr;
    }
    // The day nDaysBack days before today.
    const HistoryDayFiles& Day(int nGroup, int nDaysBack) const
    {
        // The last entry is today and the first the oldest day. With 35 days, 0 days back is index
        // 34 and 34 days back is index 0. This holds only for a range that ends today, and
        // nDaysBack must be less than the day count.
        return Group(nGroup)->days[history.GetDayCount() - 1 - nDaysBack];
    }
};

std::string Iso(const HistoryDate& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", date.nYear, date.nMonth, date.nDay);
    return sz;
}

// The expected numbers follow from WriteHistoryFolderFixture, so a file added there changes the
// totals here. The oldest files lie 34 days back, which with today makes 35 days.
TEST(HistoryFolderTest, EveryStateOfTheFixtureByTheJobsRules)
{
    ScannedFolder scanned;
    WriteHistoryFolderFixture(scanned.folder);
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan());
    const CHistoryFolder& history = scanned.history;

    // From the oldest day found to today.
    ASSERT_EQ(35, history.GetDayCount());
    EXPECT_EQ("2015-02-12", Iso(history.GetDayDate(0)));
    EXPECT_EQ("2015-03-18", Iso(history.GetToday()));
    // Weekdays count from Monday as 0, so Thursday is 3.
    EXPECT_EQ(3, history.GetWeekday(0)); // a Thursday
    ASSERT_EQ(2u, history.GetGroups().size());

    // Two of the missing days have an odd name pointing at them. 15 days back is 3 March, the day
    // 31 February runs over to, and 4 days back in group 0B is 14 March, the date of the name with
    // the capital extension. Neither name may fill its day.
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

    // The order matters, as the names found are compared by position: group 0A, group 0B, then the
    // names without a group. "0A150301.hsz.bak" is absent because the scan does not report it at
    // all.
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
    // Stops the test on a different count, so that the loop below cannot index past the end of the
    // table.
    ASSERT_EQ(4u, found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(odd[i].pszName, TzToUtf8(found[i]->strName));
        EXPECT_EQ(odd[i].nGroup, found[i]->nGroup);
        EXPECT_EQ(odd[i].nReason, found[i]->nReason);
    }

    const HistoryFolderTotals& totals = history.GetTotals();
    // Today's file is counted in nToday and not among the plain days. The sum proves the split: 25
    // compressed, 8 plain, 2 with both, 34 missing and 1 for today make 70, which is 35 days for
    // each of two groups.
    EXPECT_EQ(23u + 2u, totals.nDays[HISTORY_DAY_COMPRESSED]);
    EXPECT_EQ(8u, totals.nDays[HISTORY_DAY_PLAIN]);
    EXPECT_EQ(2u, totals.nDays[HISTORY_DAY_BOTH]);
    // Two gaps in group 0A, then in group 0B the 31 days from 33 to 3 days back, and today.
    EXPECT_EQ(2u + 31u + 1u, totals.nDays[HISTORY_DAY_MISSING]);
    EXPECT_EQ(1u, totals.nToday);
    EXPECT_EQ(4u, totals.nOddNames);
    // Group 0A has ten plain files, from 9 days back to today, and group 0B one. Odd names are
    // left out. The archives are 23 and 1 in group 0A, and 2 and 1 in group 0B.
    EXPECT_EQ(11u, totals.nPlainFiles);
    EXPECT_EQ(27u, totals.nCompressedFiles);
    ASSERT_TRUE(totals.bOldestPlain);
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
    // The last case finds nothing to compress: group 0B has no history file over 30 days old.
    // Forecast and job must then agree on zero files.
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
        // Has to be read from a scan made before the job runs, since the job replaces the files it
        // is about.
        const HistoryJobForecast forecast = scanned.history.GetForecast();

        TestJob job(scanned.folder.Path(), c.nGroup, c.nDays);
        CRecordingObserver observer;
        ASSERT_EQ(HISTORY_JOB_DONE, CompressAgedHistory(job.record, &observer, FixtureNow()));
        const std::vector<std::string> done = observer.Names(HISTORY_DONE);
        EXPECT_EQ(done.size(), forecast.nFiles);
        std::vector<std::string> days;
        for (const std::string& name : done) {
            int64_t t = 0;
            // Takes the date the way the jobs do, so that 31 February becomes 3 March, the date
            // the forecast must name too.
            EXPECT_TRUE(LocalMidnight(DateFromHistoryName(TzFromUtf8(name).c_str()), FixtureNow(), &t));
            const TzDateTime local = LocalOf(t);
            // Dropping the two group digits leaves year, month and day as YYMMDD. Within one
            // century, sorting that text sorts the days, so the front is the oldest and the back
            // the newest.
            days.push_back(HistoryName(0, local, "").substr(2));
        }
        std::sort(days.begin(), days.end());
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

// Checks the forecast against fixed numbers, where the test above checks it only against the job.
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
    // Only the day 9 days back in group 0A has an archive beside a history file old enough to be
    // taken.
    EXPECT_EQ(1u, forecast.nReplaced);
    EXPECT_EQ("2015-03-03", Iso(forecast.oldest));
    // 13 March is exactly five days before today, so a limit of 5 includes the fifth day back.
    EXPECT_EQ("2015-03-13", Iso(forecast.newest));
}

// Ranges of days: a start date later than today is last year's, and no
// range runs past today.
TEST(HistoryFolderTest, RangeFromAStartDate)
{
    // The second case asks for 30 days from 10 March but is cut at 18 March, which leaves 9. The
    // third starts after today and so moves to 2014, where all 3 days fit. A two-digit year is
    // accepted, but month and day need two digits each: "3/1/15" is refused.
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
        WriteFixtureDay(scanned.folder, 0x0A, 15, true, false);
        const TzString from = TzFromUtf8(c.pszFrom);
        HistoryFolderOptions options;
        // The options hold only a pointer into this string, so the string must live until the scan
        // has returned.
        options.pszFrom = from.c_str();
        options.nRangeDays = c.nDays;
        ASSERT_EQ(c.nResult, scanned.Scan(options));
        if (c.nResult != HISTORY_SCAN_OK)
            continue;
        ASSERT_EQ(c.nCount, scanned.history.GetDayCount());
        EXPECT_EQ(c.pszFirst, Iso(scanned.history.GetDayDate(0)));
    }
}

// A date later than tomorrow is last year's: shown on that day, marked,
// and never moving the range; tomorrow's file may be the one the host
// writes, and the jobs leave it alone.
TEST(HistoryFolderTest, NamesDatedAfterToday)
{
    ScannedFolder scanned;
    WriteWholeFile(scanned.folder / "0A150310.hst", BytesOf("last week"));
    WriteWholeFile(scanned.folder / "0A150320.hst", BytesOf("a year old"));
    WriteWholeFile(scanned.folder / "0A150319.hst", BytesOf("tomorrow"));
    WriteWholeFile(scanned.folder / "0A170101.hst", BytesOf("ahead a year back too"));
    HistoryFolderOptions options;
    options.nJobDays = 1;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    EXPECT_EQ("2015-03-10", Iso(scanned.history.GetDayDate(0)));
    const HistoryGroupDays& group = scanned.history.GetGroups()[0];
    EXPECT_EQ(HISTORY_DAY_PLAIN, group.days[0].State());
    EXPECT_EQ(0u, group.days[0].nPlainDoubts);
    // Moving a date back happens once. 20 March 2015 becomes a day in the past, while 1 January
    // 2017 becomes 1 January 2016, still ahead of the pinned today. Tomorrow's file gets no job
    // date.
    struct {
        const char* pszName;
        HistoryOddReason nReason;
        const char* pszJobDate;
    } const odd[] = {
        {"0A150319.hst", HISTORY_ODD_TOMORROW, ""},
        {"0A150320.hst", HISTORY_ODD_AHEAD, "2014-03-20"},
        {"0A170101.hst", HISTORY_ODD_AHEAD, "2016-01-01"},
    };
    ASSERT_EQ(3u, group.odd.size());
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(odd[i].pszName);
        EXPECT_EQ(TzFromUtf8(odd[i].pszName), group.odd[i].strName);
        EXPECT_EQ(odd[i].nReason, group.odd[i].nReason);
        EXPECT_EQ(odd[i].pszJobDate, group.odd[i].bJobDate ? Iso(group.odd[i].jobDate) : "");
    }

    TestJob job(scanned.folder.Path(), -1, 1);
    CRecordingObserver observer;
    ASSERT_EQ(HISTORY_JOB_DONE, CompressAgedHistory(job.record, &observer, FixtureNow()));
    // The file dated 2017 stays as well, since a year earlier it is still in the future. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string> {"0A150310.hst", "0A150320.hst"}), observer.Names(HISTORY_DONE));
    // Still the forecast of the scan made before the job, as the folder has not been scanned
    // again.
    EXPECT_EQ(2u, scanned.history.GetForecast().nFiles);

    // In a range that holds the day the jobs take it for, it is on that day
    // (compressed now, by the job above).
    options.nJobDays = 0;
    const TzString from = TZTEXT("03/15/2014");
    options.pszFrom = from.c_str();
    options.nRangeDays = 10;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    // The range starts on 15 March 2014, so index 5 is 20 March 2014. Day cannot be used here,
    // because it counts back from today.
    const HistoryDayFiles& ahead = scanned.history.GetGroups()[0].days[5];
    EXPECT_EQ(TZTEXT("0A150320.hsz"), ahead.strCompressedName);
    EXPECT_EQ((unsigned)HISTORY_DOUBT_AHEAD, ahead.nCompressedDoubts);
    EXPECT_EQ(1u, scanned.history.GetTotals().nDoubtful);
}

// Every name a job takes is on its day, with why its form is doubtful; the
// forecast counts a name of another length only for a job with --group.
TEST(HistoryFolderTest, NamesOfAnotherFormOnTheDayTheJobsRead)
{
    // The date is read from the characters after the group, however many there are. "0B1503101"
    // gives 10 March with a digit left over, "0B15031" gives day 1, and "0B15032x" gives day 2
    // because the x ends the number.
    struct {
        const char* pszName;
        int nDaysBack; // the day the jobs read from it
        unsigned nDoubts;
    } const cases[] = {
        {"0B1503101.hst", 8, HISTORY_DOUBT_LENGTH},
        {"0B15031.hst", 17, HISTORY_DOUBT_LENGTH | HISTORY_DOUBT_DATE_DIGITS},
        {"0b150311.hst", 7, HISTORY_DOUBT_LOWER_CASE},
        {"0B15032x.hst", 16, HISTORY_DOUBT_DATE_DIGITS},
        {"0B1503121.hsz", 6, HISTORY_DOUBT_LENGTH},
    };
    ScannedFolder scanned;
    for (const auto& c : cases)
        WriteWholeFile(scanned.folder / c.pszName, BytesOf("some data"));
    // A name of the regular form, 21 days back and so older than every case above. It gives the
    // range a start that reaches all their days.
    WriteWholeFile(scanned.folder / "0B150225.hst", BytesOf("the first"));
    WriteWholeFile(scanned.folder / "notes.hst", BytesOf("no job takes it"));
    for (int nGroup : {-1, 0x0B}) {
        SCOPED_TRACE(nGroup);
        HistoryFolderOptions options;
        options.nGroup = nGroup;
        options.nJobDays = 3;
        ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pszName);
            const HistoryDayFiles& day = scanned.Day(0x0B, c.nDaysBack);
            // The last letter tells the two kinds apart: .hst is a history file, .hsz an archive.
            const bool bPlain = std::string(c.pszName).back() == 't';
            EXPECT_EQ(TzFromUtf8(c.pszName), bPlain ? day.strPlainName : day.strCompressedName);
            EXPECT_EQ(c.nDoubts, bPlain ? day.nPlainDoubts : day.nCompressedDoubts);
            EXPECT_TRUE(day.IsDoubtful());
        }
        // The compression job's own count: "????????.hst" or "0B*.hst".
        TestJob job(scanned.folder.Path(), nGroup, 3);
        CRecordingObserver observer;
        ASSERT_EQ(HISTORY_JOB_DONE, CompressAgedHistory(job.record, &observer, FixtureNow(), nullptr));
        EXPECT_EQ(observer.Names(HISTORY_DONE).size(), scanned.history.GetForecast().nFiles);
        // "0B*.hst" yields every name of the group; how many of them
        // "????????.hst" yields is the system's matching.
        if (nGroup >= 0) {
            // The four .hst names of the table and "0B150225.hst", all more than 3 days old. The
            // .hsz name is an archive already and is not counted.
            EXPECT_EQ(5u, scanned.history.GetForecast().nFiles);
        }
        // Bring the folder back for the next round.
        for (const std::string& name : observer.Names(HISTORY_DONE)) {
            // The archive has the history file's name with the last letter changed to z. If it
            // stayed, the second round would find an archive beside the history file on that day.
            std::remove((scanned.folder.Path() + "/" + name.substr(0, name.size() - 1) + "z").c_str());
            WriteWholeFile(scanned.folder / name, BytesOf(name == "0B150225.hst" ? "the first" : "some data"));
        }
        WriteWholeFile(scanned.folder / "0B1503121.hsz", BytesOf("some data"));
    }
}

// A group that begins later is not missing before its first file.
TEST(HistoryFolderTest, AGroupIsMissingFromItsFirstFileOn)
{
    ScannedFolder scanned;
    for (int nBack = 10; nBack >= 1; --nBack)
        WriteFixtureDay(scanned.folder, 0x0A, nBack, false, true);
    WriteFixtureDay(scanned.folder, 0x0B, 3, false, true);
    WriteFixtureDay(scanned.folder, 0x0B, 1, false, true);
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan());
    ASSERT_TRUE(scanned.Group(0x0B)->bFirstDay);
    EXPECT_EQ(FixtureName(0, 3, "").substr(2),
              HistoryName(0, scanned.Group(0x0B)->firstDay.nYear, scanned.Group(0x0B)->firstDay.nMonth,
                          scanned.Group(0x0B)->firstDay.nDay, "")
                  .substr(2));
    for (int nBack = 10; nBack >= 0; --nBack) {
        SCOPED_TRACE(nBack);
        const HistoryDayFiles& day = scanned.Day(0x0B, nBack);
        // Group 0A stretches the range to 10 days back, but group 0B starts 3 days back. Its 7
        // days from 10 to 4 back are before its first file and not missing; only the gap at 2 and
        // today are.
        EXPECT_EQ(nBack > 3, day.bBeforeFirst);
        EXPECT_EQ(nBack == 2 || nBack == 0, day.IsMissing());
    }
    const HistoryFolderTotals& totals = scanned.history.GetTotals();
    EXPECT_EQ(7u, totals.nBeforeFirst);
    EXPECT_EQ(1u + 2u, totals.nDays[HISTORY_DAY_MISSING]); // 0A today, 0B two days
}

// The cheap check: the header against the file's size, nothing more read.
TEST(HistoryFolderTest, ArchiveHeadersAgainstTheirSizes)
{
    // The content belongs to another date than the file name used below. That does not matter,
    // since the check compares only the header with the file's size.
    const Bytes whole = Archive(HistoryContent("0A150301.hst"));
    auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + (std::ptrdiff_t)n); };
    Bytes zeros = cut(16);
    // The header is 16 bytes: 8 of magic, then the data size and the payload size with 4 bytes
    // each. Clearing from byte 8 keeps the magic and makes both sizes zero.
    std::fill(zeros.begin() + 8, zeros.end(), 0);
    Bytes longer = whole;
    longer.push_back(0);
    Bytes wrongMagic = whole;
    wrongMagic[3] = 'x';
    struct {
        const char* pszWhat;
        Bytes content;
        HistoryArchiveFault nFault;
    } const cases[] = {
        {"whole", whole, HISTORY_ARCHIVE_SOUND},
        {"empty", Bytes(), HISTORY_ARCHIVE_HEADER_CUT},
        {"part of the magic", cut(5), HISTORY_ARCHIVE_HEADER_CUT},
        {"magic and part of the sizes", cut(12), HISTORY_ARCHIVE_HEADER_CUT},
        {"unfinished", zeros, HISTORY_ARCHIVE_HEADER_ZERO},
        {"a byte short", cut(whole.size() - 1), HISTORY_ARCHIVE_PAYLOAD_SHORT},
        {"a byte long", longer, HISTORY_ARCHIVE_PAYLOAD_LONG},
        {"no magic", wrongMagic, HISTORY_ARCHIVE_NOT_CONTAINER},
        {"short plain text", BytesOf("abc"), HISTORY_ARCHIVE_NOT_CONTAINER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScannedFolder scanned;
        WriteWholeFile(scanned.folder / FixtureName(0x0A, 2, ".hsz"), c.content);
        ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan());
        const HistoryDayFiles& day = scanned.Day(0x0A, 2);
        EXPECT_EQ(c.nFault, day.nArchiveFault);
        EXPECT_EQ(c.nFault != HISTORY_ARCHIVE_SOUND, day.IsDamaged());
        EXPECT_EQ(c.nFault != HISTORY_ARCHIVE_SOUND ? 1u : 0u, scanned.history.GetTotals().nDamaged);
        // Only a sound archive enters the share, because a damaged one's sizes cannot be relied on
        // for the ratio.
        EXPECT_EQ(c.nFault == HISTORY_ARCHIVE_SOUND ? 1u : 0u, scanned.history.GetTotals().nShareArchives);
        if (c.nFault == HISTORY_ARCHIVE_SOUND) {
            EXPECT_EQ(HistoryContent("0A150301.hst").size(), day.nArchiveDataBytes);
            // The share is the whole file, header included, divided by the data size the header
            // names.
            EXPECT_DOUBLE_EQ((double)whole.size() / (double)day.nArchiveDataBytes,
                             scanned.history.GetTotals().dArchiveShare);
        }
        // With the check turned off even the faulty files are not reported as damaged.
        // bArchiveChecked tells such an unchecked day from one found sound.
        HistoryFolderOptions unchecked;
        unchecked.bCheckArchives = false;
        ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(unchecked));
        EXPECT_FALSE(scanned.Day(0x0A, 2).IsDamaged());
        EXPECT_FALSE(scanned.Day(0x0A, 2).bArchiveChecked);
    }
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
    // With a group filter, "ZZ150310.hst" is not listed, as it belongs to no group.
    EXPECT_TRUE(scanned.history.GetOtherNames().empty());
    EXPECT_EQ(3u, scanned.history.GetTotals().nCompressedFiles);

    // A group without a file is still shown, all missing.
    options.nGroup = 0x0C;
    ASSERT_EQ(HISTORY_SCAN_OK, scanned.Scan(options));
    ASSERT_EQ(1u, scanned.history.GetGroups().size());
    // With no file to set an earlier start, the range is today alone.
    EXPECT_EQ(1, scanned.history.GetDayCount());

    // A group is two hexadecimal digits in a file name, so 255 is the highest and 256 the first
    // value refused.
    options.nGroup = 256;
    EXPECT_EQ(HISTORY_SCAN_GROUP, scanned.Scan(options));
    CHistoryFolder missing;
    EXPECT_EQ(HISTORY_SCAN_FOLDER, missing.Scan(scanned.folder.Wide("nowhere").c_str(), HistoryFolderOptions()));
}

TEST(HistoryFolderTest, DayNumbersRoundTripTheCalendar)
{
    // Day 0 is 1 January 1970 and earlier days are negative. 29 February 2000 is 30 years of 365
    // days, 7 leap days and 59 days into the year: 10950 + 7 + 59 = 11016. The conversion is
    // checked in both directions.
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
