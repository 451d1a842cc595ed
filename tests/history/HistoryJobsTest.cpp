// The batch jobs on history folders built in a scratch folder, with "now"
// pinned to a time the test reads or chooses.
#include "HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "plugin/JobMessages.h"

#include <cerrno>
#include <filesystem>

namespace {

// Fixture for the tests that need no fixed time zone. A test fills the scratch folder with Put or
// PutCompressed, runs a job through Compress or Expand, then checks two sides: what the observer
// was told, and what the folder holds. File content is a function of the file name, so a test can
// recompute the expected bytes at any time without keeping a copy. GoogleTest builds a new fixture
// for each test, so the folder and the observer are shared only by the runs inside one test.
class HistoryJobsTest : public ::testing::Test {
protected:
    void Put(const std::string& name) { WriteWholeFile(folder / name, HistoryContent(name)); }

    // A compressed history file made from the content Put would write.
    void PutCompressed(const std::string& hstName)
    {
        // The plain content goes into a staging file first, so that no .hst file of the final name
        // ever exists; an expansion test would otherwise find its target already there and skip
        // it.
        const std::string stage = "stage-" + hstName;
        WriteWholeFile(folder / stage, HistoryContent(hstName));
        // Swaps the last four characters, so "0A150305.hst" gives "0A150305.hsz". The argument
        // must therefore end in a four-character extension.
        std::string hszName = hstName.substr(0, hstName.size() - 4) + ".hsz";
        // ASSERT_TRUE compiles only in a function returning void, and on failure it leaves this
        // helper, not the calling test.
        ASSERT_TRUE(TranscodeFileEx(folder.Wide(stage).c_str(), folder.Wide(hszName).c_str(), COMPRESS_LZW, nullptr));
        std::filesystem::remove(folder / stage);
    }

    bool Exists(const std::string& name) const { return FileExistsUtf8(folder / name); }

    // The file holds the original content of hstName, after expansion when
    // it is compressed.
    bool Holds(const std::string& name, const std::string& hstName)
    {
        // Tested first, so that a missing file is a plain false and callers can ask about a file
        // that may not be there.
        if (!Exists(name))
            return false;
        // Transcoding to COMPRESS_NONE serves both kinds of source: tests pass .hsz files as well
        // as .hst files that are already plain. The result goes to a working file in the same
        // folder, which is deleted below so that it does not turn up in Listing or in a later job.
        TzString back = folder.Wide("check.tmp");
        if (!TranscodeFileEx(folder.Wide(name).c_str(), back.c_str(), COMPRESS_NONE, nullptr))
            return false;
        bool bSame = ReadWholeFile(folder / "check.tmp") == HistoryContent(hstName);
        std::filesystem::remove(folder / "check.tmp");
        return bSame;
    }

    bool IsCompressed(const std::string& name)
    {
        Bytes data = ReadWholeFile(folder / name);
        // The size is tested first because begin() + 8 must not pass the end of a shorter file.
        // The marker is eight characters long, counting the blank at its end.
        return data.size() >= 8 && std::string(data.begin(), data.begin() + 8) == "**++LZW ";
    }

    HistoryJobResult Compress(int nGroup, int nDays, int64_t nNow)
    {
        // A new record for each call: the job writes into the record's path, and a run should not
        // start from what an earlier one left there. A group of -1 selects all groups.
        TestJob job(folder.Path(), nGroup, nDays);
        return CompressAgedHistory(job.record, &observer, nNow);
    }

    HistoryJobResult Expand(const std::string& from, int nGroup, int nDays, int64_t nNow)
    {
        // The start date comes first in this helper but last in TestJob. It is text such as
        // "03/05/2015", month before day.
        TestJob job(folder.Path(), nGroup, nDays, from);
        return DecompressHistoryRange(job.record, &observer, nNow);
    }

    std::vector<std::string> Listing() const
    {
        // directory_iterator gives names in no specified order, so they are sorted to be
        // comparable with a literal list. Folders are listed too, not only files.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchFolder folder;
    // Collects outcomes over all runs of a test. A test that runs a job repeatedly and looks at
    // Names or m_files must clear m_files in between, or it counts the earlier runs again.
    CRecordingObserver observer;
    MessageCapture messages;
};

// --- batch compression ---

TEST_F(HistoryJobsTest, CompressesFilesOlderThanTheLimitAndDeletesThem)
{
    // Age runs from the local midnight of the date in the name. At noon the file of 30 days ago is
    // thus about 30 days and 12 hours old and passes a limit of 30, while that of 29 days ago is
    // about 29 and a half days old and stays. The half day also absorbs an hour gained or lost to
    // summer time.
    const int64_t nNow = TodayNoon();
    const std::string n29 = HistoryName(1, DaysBefore(nNow, 29)), n30 = HistoryName(1, DaysBefore(nNow, 30)),
                      n31 = HistoryName(1, DaysBefore(nNow, 31)), today = HistoryName(1, DaysBefore(nNow, 0));
    for (const std::string& name : {n29, n30, n31, today})
        Put(name);

    EXPECT_EQ(Compress(-1, 30, nNow), HISTORY_JOB_DONE);

    for (const std::string& name : {n30, n31}) {
        // The first eight characters are two for the group and six for the date, and both forms of
        // a file share them.
        const std::string hsz = name.substr(0, 8) + ".hsz";
        EXPECT_FALSE(Exists(name)) << name;
        EXPECT_TRUE(IsCompressed(hsz)) << hsz;
        EXPECT_TRUE(Holds(hsz, name)) << hsz;
    }
    for (const std::string& name : {n29, today}) {
        EXPECT_EQ(ReadWholeFile(folder / name), HistoryContent(name)) << name;
        EXPECT_FALSE(Exists(name.substr(0, 8) + ".hsz")) << name;
        // Find gives null for a name the observer was not told of, so this must stop the test
        // before the pointer is used.
        ASSERT_NE(observer.Find(name), nullptr);
        EXPECT_EQ(observer.Find(name)->nSkip, HISTORY_SKIP_TOO_RECENT);
    }
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(HistoryJobsTest, ExactlyTheLimitIsNotCompressedOneSecondMoreIs)
{
    const TzDateTime date = DaysBefore(TodayNoon(), 30);
    const std::string name = HistoryName(0x0A, date);
    int64_t t;
    // Takes the midnight from which the job counts, so that the two runs below can be placed
    // exactly on the limit and one second past it.
    ASSERT_TRUE(LocalMidnight({date.nYear, date.nMonth, date.nDay}, TzCurrentTime(), &t));
    Put(name);
    // The comparison is strict: an age equal to the limit keeps the file. The group is 0x0A in the
    // name and decimal 10 in the record.
    EXPECT_EQ(Compress(10, 30, t + 30 * HISTORY_DAY_SECONDS), HISTORY_JOB_DONE);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(Compress(10, 30, t + 30 * HISTORY_DAY_SECONDS + 1), HISTORY_JOB_DONE);
    EXPECT_FALSE(Exists(name));
    EXPECT_TRUE(Holds(name.substr(0, 8) + ".hsz", name));
}

TEST_F(HistoryJobsTest, GroupFilter)
{
    const int64_t nNow = TodayNoon();
    const TzDateTime old = DaysBefore(nNow, 40);
    const std::string g0A = HistoryName(0x0A, old), g01 = HistoryName(0x01, old), gAB = HistoryName(0xAB, old);
    // The expected lists are in sorted order because the reported names are sorted before the
    // comparison. Group 2 matches no file, and the job still ends as done.
    const struct {
        int nGroup;
        std::vector<std::string> compressed;
    } cases[] = {{10, {g0A}}, {0xAB, {gAB}}, {2, {}}, {-1, {g01, g0A, gAB}}};
    for (const auto& c : cases) {
        for (const std::string& name : {g0A, g01, gAB}) {
            // Puts the folder back to three plain files, since the case before may have compressed
            // some. remove() on a path that does not exist does nothing.
            std::filesystem::remove(folder / (name.substr(0, 8) + ".hsz"));
            Put(name);
        }
        observer.m_files.clear();
        EXPECT_EQ(Compress(c.nGroup, 30, nNow), HISTORY_JOB_DONE) << c.nGroup;
        // Compression reports a file under its .hst name, the source; expansion likewise reports
        // the .hsz name.
        std::vector<std::string> done = observer.Names(HISTORY_DONE);
        std::sort(done.begin(), done.end());
        EXPECT_EQ(done, c.compressed) << "group " << c.nGroup;
        for (const std::string& name : {g0A, g01, gAB}) {
            bool bCompressed = std::find(done.begin(), done.end(), name) != done.end();
            EXPECT_EQ(Exists(name), !bCompressed) << name << " group " << c.nGroup;
        }
    }
}

TEST_F(HistoryJobsTest, AFutureDateIsTakenOneYearBack)
{
    // On 1 December, a file of 31 December is the one of last year: 335 days old.
    const int nYear = LocalOf(TzCurrentTime()).nYear;
    // Taken in the same year, 31 December would lie 30 days ahead of this clock and have no age at
    // all. The two limits below show which year the job takes instead.
    const int64_t nNow = LocalTimeOf(nYear, 12, 1, 12);
    const std::string name = HistoryName(1, nYear, 12, 31);
    Put(name);
    EXPECT_EQ(Compress(1, 336, nNow), HISTORY_JOB_DONE);
    EXPECT_TRUE(Exists(name)) << "335 days are not enough";
    EXPECT_EQ(Compress(1, 334, nNow), HISTORY_JOB_DONE);
    EXPECT_FALSE(Exists(name));
    EXPECT_TRUE(Holds(name.substr(0, 8) + ".hsz", name));
}

TEST_F(HistoryJobsTest, FilesDatedTodayOrTomorrowAreNeverCompressed)
{
    // A host that names its files by another time zone writes tomorrow's
    // file today; the day after tomorrow is a year back, as before.
    const struct {
        // All cases run with a limit of one day. At noon on 1 December the file of 30 November is
        // 36 hours old and is compressed, while that of the day itself is 12 hours old and too
        // recent. The rows for tomorrow cover both ends of a day, a change of year and 29
        // February, so tomorrow has to be found by the calendar and not by comparing day numbers.
        int64_t nNow;
        std::string name;
        HistorySkipReason nSkip; // none: compressed
    } cases[] = {
        {LocalTimeOf(2023, 12, 1, 12), HistoryName(1, 2023, 12, 1), HISTORY_SKIP_TOO_RECENT},
        {LocalTimeOf(2023, 12, 1, 0), HistoryName(1, 2023, 12, 2), HISTORY_SKIP_LIVE},
        {LocalTimeOf(2023, 12, 1, 23, 59, 59), HistoryName(1, 2023, 12, 2), HISTORY_SKIP_LIVE},
        {LocalTimeOf(2023, 12, 31, 12), HistoryName(1, 2024, 1, 1), HISTORY_SKIP_LIVE},
        {LocalTimeOf(2024, 2, 28, 12), HistoryName(1, 2024, 2, 29), HISTORY_SKIP_LIVE},
        {LocalTimeOf(2023, 12, 1, 12), HistoryName(1, 2023, 12, 3), HISTORY_SKIP_NONE},
        {LocalTimeOf(2023, 12, 1, 12), HistoryName(1, 2023, 11, 30), HISTORY_SKIP_NONE},
    };
    for (const auto& c : cases) {
        Put(c.name);
        // Two cases use the same file name, so an entry left from the earlier one could be found
        // in place of the new one.
        observer.m_files.clear();
        EXPECT_EQ(Compress(1, 1, c.nNow), HISTORY_JOB_DONE);
        EXPECT_EQ(Exists(c.name), c.nSkip != HISTORY_SKIP_NONE) << c.name;
        ASSERT_NE(observer.Find(c.name), nullptr) << c.name;
        EXPECT_EQ(observer.Find(c.name)->nSkip, c.nSkip) << c.name;
        // Either form may be left, depending on the case. Both go, so that the next run, with
        // another clock, does not handle this file as well.
        std::filesystem::remove(folder / c.name);
        std::filesystem::remove(folder / (c.name.substr(0, 8) + ".hsz"));
    }
}

TEST_F(HistoryJobsTest, CapitalExtensionsAndNamesWithoutADateAreLeftAlone)
{
    const int64_t nNow = TodayNoon();
    const TzDateTime old = DaysBefore(nNow, 60);
    const std::string good = HistoryName(0x0A, old);
    // Other groups: on Windows a name differing only in case is the same file.
    const std::string capital = HistoryName(0x0C, old, ".HST"), mixed = HistoryName(0x0B, old, ".Hst");
    // Read as group, year, month and day, these hold month 13, day 00 and letters in place of
    // digits. The rest of each name has the usual form, so only the date can rule it out.
    const std::string badMonth = "0A151305.hst", badDay = "0A150300.hst", noDigits = "0Axxyyzz.hst";
    for (const std::string& name : {good, capital, mixed, badMonth, badDay, noDigits})
        Put(name);

    EXPECT_EQ(Compress(-1, 30, nNow), HISTORY_JOB_DONE);

    // Capital and mixed extensions are old enough and have a valid date, so nothing but the
    // extension keeps them out of this list.
    EXPECT_EQ(observer.Names(HISTORY_DONE), std::vector<std::string>({good}));
    const struct {
        std::string name;
        HistorySkipReason nSkip;
    } skipped[] = {{capital, HISTORY_SKIP_EXTENSION},
                   {mixed, HISTORY_SKIP_EXTENSION},
                   {badMonth, HISTORY_SKIP_NO_DATE},
                   {badDay, HISTORY_SKIP_NO_DATE},
                   {noDigits, HISTORY_SKIP_NO_DATE}};
    for (const auto& c : skipped) {
        ASSERT_NE(observer.Find(c.name), nullptr) << c.name;
        EXPECT_EQ(observer.Find(c.name)->nSkip, c.nSkip) << c.name;
    }
    for (const std::string& name : {capital, mixed, badMonth, badDay, noDigits})
        EXPECT_EQ(ReadWholeFile(folder / name), HistoryContent(name)) << name;
    // The exact folder content: the one good file has changed its form, and no working file of the
    // job is left behind.
    std::vector<std::string> expected = {badDay, capital, good.substr(0, 8) + ".hsz", mixed, badMonth, noDigits};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
}

TEST_F(HistoryJobsTest, RefusedParametersTouchNothing)
{
    const int64_t nNow = TodayNoon();
    const std::string name = HistoryName(1, DaysBefore(nNow, 100));
    Put(name);
    // Group 256 is one above 0xFF, the highest that two hexadecimal digits in a file name can
    // express. The file is 100 days old, so a job that ignored a bad limit and went on would be
    // likely to touch it.
    const struct {
        int nGroup, nDays;
        HistoryStopReason nReason;
    } cases[] = {{-1, 0, HISTORY_STOP_DAYS},
                 {-1, -1, HISTORY_STOP_DAYS}, // would take every file up to now
                 {1, -30, HISTORY_STOP_DAYS},
                 {256, 30, HISTORY_STOP_GROUP}};
    for (const auto& c : cases) {
        observer.m_stops.clear();
        // Built here and not through Compress, because the record's path is looked at after the
        // run.
        TestJob job(folder.Path(), c.nGroup, c.nDays);
        EXPECT_EQ(CompressAgedHistory(job.record, &observer, nNow), HISTORY_JOB_STOPPED) << c.nDays;
        EXPECT_EQ(observer.m_stops, std::vector<HistoryStopReason>({c.nReason}));
        EXPECT_EQ(TzToUtf8(job.szPath), folder.Path()) << "not even the separator is added";
    }
    EXPECT_EQ(Listing(), std::vector<std::string>({name}));
    EXPECT_EQ(ReadWholeFile(folder / name), HistoryContent(name));
}

TEST_F(HistoryJobsTest, TheFolderGetsItsSeparatorInTheRecord)
{
    const std::string sep(1, (char)TZ_PATH_SEPARATOR);
    // Either kind of slash at the end counts as a separator on every platform and is kept as
    // given; only a path without one gets the platform's own.
    const struct {
        std::string given, held;
    } cases[] = {{folder.Path(), folder.Path() + sep},
                 {folder.Path() + "/", folder.Path() + "/"},
                 {folder.Path() + "\\", folder.Path() + "\\"}};
    for (const auto& c : cases) {
        TestJob job(c.given, -1, 30);
        // Compression is done even when it finds no file at all, unlike expansion, which stops at
        // a day without files.
        EXPECT_EQ(CompressAgedHistory(job.record, &observer, TodayNoon()), HISTORY_JOB_DONE);
        EXPECT_EQ(TzToUtf8(job.szPath), c.held);
    }
    // An empty folder would become the root; a full field has no room.
    TestJob empty("", -1, 30);
    EXPECT_EQ(CompressAgedHistory(empty.record, &observer, TodayNoon()), HISTORY_JOB_STOPPED);
    EXPECT_EQ(TzToUtf8(empty.szPath), "");
    // With its terminating zero this path fills the field to the last character, so the job has to
    // stop before appending and leave the length as it was.
    TestJob full(std::string(HISTORY_PATH_CHARS - 1, 'a'), -1, 30);
    EXPECT_EQ(CompressAgedHistory(full.record, &observer, TodayNoon()), HISTORY_JOB_STOPPED);
    EXPECT_EQ(TzStrLen(full.szPath), HISTORY_PATH_CHARS - 1);
}

TEST_F(HistoryJobsTest, AFileThatCannotBeCompressedStaysAndTheJobGoesOn)
{
    // All three are old enough and differ in group only, so each outcome below comes from the
    // obstacle set up for that file.
    const int64_t nNow = TodayNoon();
    const std::string blocked = HistoryName(1, DaysBefore(nNow, 50)), occupied = HistoryName(2, DaysBefore(nNow, 50)),
                      fine = HistoryName(3, DaysBefore(nNow, 50));
    for (const std::string& name : {blocked, occupied, fine})
        Put(name);
    // The final name is a folder, which is never replaced; the compressed
    // file cannot be moved into place (the job's first move).
    std::filesystem::create_directory(folder / (blocked.substr(0, 8) + ".hsz"));

    TestJob job(folder.Path(), -1, 30);
    CJobMessages boxes;
    // Makes the first rename fail with EACCES. The expected result needs that rename to belong to
    // the file of group 2: group 1 fails earlier, without reaching a move, and group 3 must come
    // after the fault is spent.
    TzArmFault(TZ_FAULT_RENAME, 1, EACCES);
    EXPECT_EQ(CompressAgedHistory(job.record, &boxes, nNow), HISTORY_JOB_DONE);
    TzDisarmFault();

    // One message for each failed file, in the order handled. The job as a whole still reports
    // done, so its result does not tell whether single files failed.
    EXPECT_EQ(messages.Messages(), std::vector<std::string>({"Couldn't open!", "Couldn't write file!"}));
    EXPECT_EQ(ReadWholeFile(folder / blocked), HistoryContent(blocked));
    EXPECT_EQ(ReadWholeFile(folder / occupied), HistoryContent(occupied));
    EXPECT_FALSE(Exists(fine));
    EXPECT_TRUE(Holds(fine.substr(0, 8) + ".hsz", fine));
}

TEST_F(HistoryJobsTest, AnUnreadableHistoryFileIsReportedAndKept)
{
    const int64_t nNow = TodayNoon();
    const std::string name = HistoryName(1, DaysBefore(nNow, 50));
    Put(name);
    std::filesystem::permissions(folder / name, std::filesystem::perms::none);
    // Removing the permissions does not stop every user, an administrator for one. The probe finds
    // out whether it works here; if the file still opens, the failure cannot be produced and the
    // test is skipped.
    CFile probe;
    if (probe.Open(folder.Wide(name).c_str(), CFile::modeRead)) {
        probe.Close();
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "this user can read any file";
    }
    EXPECT_EQ(Compress(-1, 30, nNow), HISTORY_JOB_DONE);
    // Given back before the checks, because the content is read again below.
    std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    // Must stop the test when the count is wrong, as the lines below index the first entry.
    ASSERT_EQ(observer.m_files.size(), 1u);
    EXPECT_EQ(observer.m_files[0].nOutcome, HISTORY_FAILED);
    EXPECT_EQ(observer.m_files[0].nFailure, TRANSCODE_OPEN_SOURCE);
    // The source could not be opened, so no .hsz file may appear either, not even an empty one.
    EXPECT_EQ(Listing(), std::vector<std::string>({name}));
    EXPECT_EQ(ReadWholeFile(folder / name), HistoryContent(name));
}

TEST_F(HistoryJobsTest, AJobFailingAtAnyFileOperationLosesNoHistory)
{
    // Every history file ends either as it was, or as a complete compressed
    // file (with the history file beside it only if its deletion failed);
    // an older compressed file is replaced only by a complete new one.
    const int64_t nNow = TodayNoon();
    const std::string names[] = {HistoryName(1, DaysBefore(nNow, 40)), HistoryName(2, DaysBefore(nNow, 41))};
    // Only the second file has an older compressed file in its place, so each run covers both a
    // fresh target and one to be replaced.
    const std::string staleHsz = names[1].substr(0, 8) + ".hsz";
    const Bytes stale = BytesOf("an older compressed file");
    // Each run has to start from the same folder; otherwise operation n would not be the same
    // operation as in the counting run.
    auto reset = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
        for (const std::string& name : names)
            Put(name);
        WriteWholeFile(folder / staleHsz, stale);
    };

    reset();
    // Armed with 0, no operation fails and the run only counts them. That total is the upper bound
    // of the loop below, which makes each operation fail once.
    TzArmFault(TZ_FAULT_ALL, 0, EIO);
    ASSERT_EQ(Compress(-1, 30, nNow), HISTORY_JOB_DONE);
    const long nOps = TzFaultCount();
    TzDisarmFault();
    // Guards against a loop that proves nothing: with a count near zero it would hardly run and
    // the test would still pass.
    ASSERT_GT(nOps, 10);

    for (long n = 1; n <= nOps; ++n) {
        reset();
        // Odd operations fail with EIO and even ones with ENOSPC, so both kinds of error occur
        // throughout the job.
        TzArmFault(TZ_FAULT_ALL, n, n % 2 ? EIO : ENOSPC);
        EXPECT_EQ(Compress(-1, 30, nNow), HISTORY_JOB_DONE) << "op " << n;
        // Shows that the run got as far as operation n and that the fault struck once; without
        // this a run free of faults would pass as a success.
        EXPECT_EQ(TzFaultsFired(), 1) << "op " << n << " did not fail";
        // Disarmed before the checks, which read and transcode files themselves.
        TzDisarmFault();
        for (const std::string& name : names) {
            const std::string hsz = name.substr(0, 8) + ".hsz";
            // Together the flags tell how far the job came. A failure while writing the new file
            // leaves only bOriginal true, a failed deletion of the history file leaves both true,
            // and a finished file has only bComplete.
            const bool bOriginal = Exists(name) && ReadWholeFile(folder / name) == HistoryContent(name);
            const bool bComplete = Holds(hsz, name);
            EXPECT_TRUE(bOriginal || bComplete) << name << " lost at op " << n;
            // The history file may be gone, but if it is there its bytes must be unchanged.
            EXPECT_TRUE(!Exists(name) || bOriginal) << name << " changed at op " << n;
            if (hsz == staleHsz) {
                EXPECT_TRUE(bComplete || ReadWholeFile(folder / hsz) == stale) << "op " << n;
            }
        }
    }
}

// --- batch expansion ---

TEST_F(HistoryJobsTest, ExpandsEveryGroupOfEachDayOfTheRange)
{
    // Later than all dates used, so that none of them is taken a year back.
    const int64_t nNow = LocalTimeOf(2016, 1, 10, 12);
    std::vector<std::string> inRange;
    // Ten files, five days in two groups. Three days from 5 March cover the 5th, 6th and 7th, so
    // six of them are in range; the 4th and the 8th show that the range does not spill over at
    // either end.
    for (int nDay = 4; nDay <= 8; ++nDay)
        for (int nGroup : {0x01, 0x0A}) {
            std::string name = HistoryName(nGroup, 2015, 3, nDay);
            PutCompressed(name);
            if (nDay >= 5 && nDay <= 7)
                inRange.push_back(name);
        }
    std::sort(inRange.begin(), inRange.end());
    for (const char* pszFrom : {"03/05/15", "03/05/2015"}) {
        // The second date form needs the files gone again, since a history file that exists is
        // skipped and not reported as done.
        for (const std::string& name : inRange)
            std::filesystem::remove(folder / name);
        observer.m_files.clear();
        EXPECT_EQ(Expand(pszFrom, -1, 3, nNow), HISTORY_JOB_DONE) << pszFrom;
        std::vector<std::string> expanded = observer.Names(HISTORY_DONE);
        // Expansion reports the .hsz names; they are turned into .hst names to compare with the
        // files expected.
        for (std::string& name : expanded)
            name = name.substr(0, 8) + ".hst";
        std::sort(expanded.begin(), expanded.end());
        EXPECT_EQ(expanded, inRange) << pszFrom;
        for (const std::string& name : inRange) {
            EXPECT_EQ(ReadWholeFile(folder / name), HistoryContent(name)) << name;
            EXPECT_TRUE(Exists(name.substr(0, 8) + ".hsz")) << "the compressed file stays";
        }
        EXPECT_FALSE(Exists(HistoryName(1, 2015, 3, 4)));
        EXPECT_FALSE(Exists(HistoryName(1, 2015, 3, 8)));
    }
}

TEST_F(HistoryJobsTest, ExpansionGroupFilter)
{
    const int64_t nNow = LocalTimeOf(2016, 1, 10, 12);
    // Three groups on one day. Only the group digits differ, so the filter alone decides which is
    // expanded.
    for (int nGroup : {0x01, 0x0A, 0xFF})
        PutCompressed(HistoryName(nGroup, 2015, 3, 5));
    EXPECT_EQ(Expand("03/05/2015", 10, 1, nNow), HISTORY_JOB_DONE);
    EXPECT_EQ(observer.Names(HISTORY_DONE), std::vector<std::string>({"0A150305.hsz"}));
    EXPECT_TRUE(Exists("0A150305.hst"));
    EXPECT_FALSE(Exists("01150305.hst"));
    // The group counts when a day is tested for files: that day has three, but none of group 2,
    // and the job stops.
    EXPECT_EQ(Expand("03/05/2015", 2, 1, nNow), HISTORY_JOB_STOPPED) << "group 2 has no file that day";
}

TEST_F(HistoryJobsTest, ADayWithoutFilesStopsTheRangeAfterTheDaysBefore)
{
    const int64_t nNow = LocalTimeOf(2016, 1, 10, 12);
    // 6 March is left out, in the middle of the three days asked for.
    for (const char* name : {"01150305.hst", "0A150305.hst", "01150307.hst"})
        PutCompressed(name);
    EXPECT_EQ(Expand("03/05/2015", -1, 3, nNow), HISTORY_JOB_STOPPED);
    EXPECT_TRUE(Exists("01150305.hst"));
    EXPECT_TRUE(Exists("0A150305.hst"));
    EXPECT_FALSE(Exists("01150307.hst")) << "the days after the empty one are not handled";
    EXPECT_EQ(observer.m_stops, std::vector<HistoryStopReason>({HISTORY_STOP_DAY_EMPTY}));
    // The detail is the search pattern of the empty day. The question marks stand for the two
    // group digits, as all groups were asked for.
    EXPECT_EQ(observer.m_stopDetail, "??150306.hsz");
}

TEST_F(HistoryJobsTest, TheSameExpansionTwiceExpandsNothingTheSecondTime)
{
    const int64_t nNow = LocalTimeOf(2016, 1, 10, 12);
    for (const char* name : {"01150305.hst", "0A150305.hst", "01150306.hst"})
        PutCompressed(name);
    EXPECT_EQ(Expand("03/05/15", -1, 2, nNow), HISTORY_JOB_DONE);
    EXPECT_EQ(observer.Names(HISTORY_DONE).size(), 3u);
    // The operator has worked on one of them since.
    WriteWholeFile(folder / "01150305.hst", BytesOf("edited"));
    observer.m_files.clear();
    EXPECT_EQ(Expand("03/05/15", -1, 2, nNow), HISTORY_JOB_DONE);
    EXPECT_TRUE(observer.Names(HISTORY_DONE).empty());
    EXPECT_EQ(observer.Names(HISTORY_SKIPPED).size(), 3u);
    // An existing target is a skip and not a failure, and so the second run still ends as done.
    EXPECT_EQ(observer.m_files[0].nSkip, HISTORY_SKIP_EXISTS);
    EXPECT_EQ(ReadWholeFile(folder / "01150305.hst"), BytesOf("edited"));
}

TEST_F(HistoryJobsTest, AStartDateLaterThanTodayIsTakenOneYearBack)
{
    PutCompressed("0A141231.hst");
    // On 1 December 2015 the date 12/31/2015 is still to come, so the job looks for 31 December
    // 2014, the file put in place above.
    EXPECT_EQ(Expand("12/31/2015", 10, 1, LocalTimeOf(2015, 12, 1, 12)), HISTORY_JOB_DONE);
    EXPECT_TRUE(Holds("0A141231.hst", "0A141231.hst"));
}

TEST_F(HistoryJobsTest, RefusedExpansionsTouchNothing)
{
    const int64_t nNow = LocalTimeOf(2016, 1, 10, 12);
    PutCompressed("0A150305.hst");
    // Taken after the compressed file is made, so that any file added or removed by a refused job
    // shows up as a difference.
    const std::vector<std::string> before = Listing();
    // The shortest date form accepted elsewhere in these tests, "03/05/15", has eight characters;
    // "3/5/15" has six and is refused as too short before its parts matter. The invalid dates are
    // long enough but hold month 13, day 32 or letters.
    const struct {
        const char* pszFrom;
        int nGroup, nDays;
        HistoryStopReason nReason;
    } cases[] = {
        {"3/5/15", -1, 1, HISTORY_STOP_DATE_SHORT},       {"", -1, 1, HISTORY_STOP_DATE_SHORT},
        {"13/05/2015", -1, 1, HISTORY_STOP_DATE_INVALID}, {"03/32/2015", -1, 1, HISTORY_STOP_DATE_INVALID},
        {"ab/cd/efgh", -1, 1, HISTORY_STOP_DATE_INVALID}, {"03/05/2015", -1, 0, HISTORY_STOP_DAYS},
        {"03/05/2015", -1, -1, HISTORY_STOP_DAYS}, // would run on until a day without files
        {"03/05/2015", 256, 1, HISTORY_STOP_GROUP},
    };
    for (const auto& c : cases) {
        observer.m_stops.clear();
        TestJob job(folder.Path(), c.nGroup, c.nDays, c.pszFrom);
        EXPECT_EQ(DecompressHistoryRange(job.record, &observer, nNow), HISTORY_JOB_STOPPED) << c.pszFrom;
        EXPECT_EQ(observer.m_stops, std::vector<HistoryStopReason>({c.nReason})) << c.pszFrom;
        EXPECT_EQ(TzToUtf8(job.szPath), folder.Path());
    }
    EXPECT_EQ(Listing(), before);
}

TEST_F(HistoryJobsTest, WithoutAnObserverAFailureShowsNothing)
{
    const int64_t nNow = TodayNoon();
    const std::string blocked = HistoryName(1, DaysBefore(nNow, 50));
    Put(blocked);
    // A folder under the final name, which is never replaced.
    std::filesystem::create_directory(folder / (blocked.substr(0, 8) + ".hsz"));
    TestJob job(folder.Path(), -1, 30);
    // The observer is optional. The file fails here as well, but without an observer nobody is
    // told, and the result is still done.
    EXPECT_EQ(CompressAgedHistory(job.record, nullptr, nNow), HISTORY_JOB_DONE);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(ReadWholeFile(folder / blocked), HistoryContent(blocked));
}

TEST_F(HistoryJobsTest, ExpansionLeavesCapitalExtensionsAndGoesOnAfterAFailure)
{
    const int64_t nNow = LocalTimeOf(2016, 1, 10, 12);
    PutCompressed("01150305.hst");
    // The same valid bytes under a capital extension, so the extension alone keeps this file from
    // being expanded. It has its own group because names differing only in case would be one file
    // on Windows.
    WriteWholeFile(folder / "02150305.HSZ", ReadWholeFile(folder / "01150305.hsz"));
    // A container that claims more data than it holds.
    Bytes truncated = ReadWholeFile(folder / "01150305.hsz");
    truncated.resize(truncated.size() / 2);
    WriteWholeFile(folder / "03150305.hsz", truncated);
    // A good file of a higher group than the damaged one, to show that the job carries on.
    PutCompressed("04150305.hst");

    TestJob job(folder.Path(), -1, 1, "03/05/2015");
    CJobMessages boxes;
    EXPECT_EQ(DecompressHistoryRange(job.record, &boxes, nNow), HISTORY_JOB_DONE);
    // Exactly one message: the damaged file gives it, while the one with the capital extension is
    // passed over in silence.
    EXPECT_EQ(messages.Messages(), std::vector<std::string>({"Couldn't read file!"}));
    EXPECT_TRUE(Holds("01150305.hst", "01150305.hst"));
    EXPECT_TRUE(Holds("04150305.hst", "04150305.hst"));
    EXPECT_FALSE(Exists("02150305.hst"));
    EXPECT_FALSE(Exists("02150305.HST"));
    EXPECT_FALSE(Exists("03150305.hst")) << "no partial history file";
}

// --- daylight saving time ---

class HistoryJobsBerlinTest : public BerlinTimeTest {
protected:
    // This class derives from BerlinTimeTest, not from HistoryJobsTest, so the helpers above are
    // not at hand and its tests write files and call the jobs directly.
    ScratchFolder folder;
    CRecordingObserver observer;
};

TEST_F(HistoryJobsBerlinTest, ARangeAcrossTheEndOfSummerTimeHandlesEachDateOnce)
{
    // Summer time ends on 25 October 2026, a day of 25 hours.
    std::vector<std::string> compressed;
    // Five dates with the long day in the middle. Stepping by 24 hours from the midnight of the
    // 25th would reach 23:00 of the same day, giving that date twice and never reaching the 27th.
    for (int nDay = 23; nDay <= 27; ++nDay) {
        const std::string name = HistoryName(0x0A, 2026, 10, nDay);
        WriteWholeFile(folder / name, HistoryContent(name));
        compressed.push_back(name.substr(0, 8) + ".hsz");
        ASSERT_TRUE(
            TranscodeFileEx(folder.Wide(name).c_str(), folder.Wide(compressed.back()).c_str(), COMPRESS_LZW, nullptr));
        std::filesystem::remove(folder / name);
    }
    TestJob job(folder.Path(), -1, 5, "10/23/2026");
    EXPECT_EQ(DecompressHistoryRange(job.record, &observer, LocalTimeOf(2027, 1, 1)), HISTORY_JOB_DONE);
    // Counts all entries, skipped ones included: a date handled twice would find its file already
    // expanded and appear as a sixth.
    EXPECT_EQ(observer.m_files.size(), 5u) << "no date twice";
    // Compared without sorting, so the dates must also be handled in ascending order.
    EXPECT_EQ(observer.Names(HISTORY_DONE), compressed);
    EXPECT_TRUE(FileExistsUtf8(folder / "0A261027.hst")) << "the range reaches its last date";
}

TEST_F(HistoryJobsBerlinTest, TodaysFileIsNotCompressedOnTheDayOf25Hours)
{
    // At 23:30 on 25 October 2015 the day has lasted 24.5 hours: more than
    // a one-day limit, but the host is still writing today's file.
    for (const char* name : {"0A151024.hst", "0A151025.hst"})
        WriteWholeFile(folder / name, HistoryContent(name));
    // With a limit of one day, the file of the 24th is 48.5 hours old at that time and is
    // compressed.
    TestJob job(folder.Path(), 10, 1);
    EXPECT_EQ(CompressAgedHistory(job.record, &observer, LocalTimeOf(2015, 10, 25, 23, 30)), HISTORY_JOB_DONE);
    EXPECT_EQ(observer.Names(HISTORY_DONE), std::vector<std::string>({"0A151024.hst"}));
    ASSERT_NE(observer.Find("0A151025.hst"), nullptr);
    // The reason must be that the file is live: by its age of 24.5 hours alone it would have
    // passed the limit.
    EXPECT_EQ(observer.Find("0A151025.hst")->nSkip, HISTORY_SKIP_LIVE);
    EXPECT_EQ(ReadWholeFile(folder / "0A151025.hst"), HistoryContent("0A151025.hst"));
}

TEST_F(HistoryJobsBerlinTest, TheAgeLimitCountsSecondsAcrossTheStartOfSummerTime)
{
    // From the midnight of 28 March 2015 to that of 30 March there are 47
    // hours: a two-day limit is not passed until an hour into the 30th.
    WriteWholeFile(folder / "01150328.hst", HistoryContent("01150328.hst"));
    TestJob job(folder.Path(), 1, 2);
    // 24 hours of the 28th, 23 of the 29th and 59 minutes 59 seconds make one second less than the
    // 48 hours of the limit, so the file stays.
    EXPECT_EQ(CompressAgedHistory(job.record, &observer, LocalTimeOf(2015, 3, 30, 0, 59, 59)), HISTORY_JOB_DONE);
    EXPECT_TRUE(FileExistsUtf8(folder / "01150328.hst"));
    // Two seconds later the age is 48 hours and one second. The same record is used again; its
    // path now ends in a separator, which the job accepts as it is.
    EXPECT_EQ(CompressAgedHistory(job.record, &observer, LocalTimeOf(2015, 3, 30, 1, 0, 1)), HISTORY_JOB_DONE);
    EXPECT_FALSE(FileExistsUtf8(folder / "01150328.hst"));
}

} // namespace
