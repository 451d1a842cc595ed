// tarnzip::history: the jobs, their dry run and stop, the folder's status
// and its verification, through the public header.
#include "ApiSupport.h"

#include "../history/HistoryFixtures.h"

#include <tarnzip/history.h>

namespace {

// Runs history jobs, status and verification on a folder of three dated files, then checks the
// texts made from hand-filled result structures. SetUp writes files aged 40, 35 and 2 days,
// counted from one stored noon that Aged also hands to the jobs as their current time. The tests
// pick day limits between those ages to decide which files become archives, and status and verify
// then read what compress_aged left behind. The HistoryTextTest cases touch no folder and use
// fixed dates.
class HistoryApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken once and reused, so names and age limits still agree when a run crosses midnight.
        m_nNow = TodayNoon();
        // A limit of 30 days takes the first two files, a limit of 38 just the first, and the file
        // of 2 days stays plain under both.
        for (int nAge : {40, 35, 2}) {
            // The first eight characters of a name are the group in hex and the date as yymmdd;
            // the tests form the archive's name from them with substr(0, 8) + ".hsz".
            const std::string name = HistoryName(0x0A, DaysBefore(m_nNow, nAge));
            WriteWholeFile(folder / name, HistoryContent(name));
            m_names.push_back(name);
        }
    }
    tarnzip::history::Job Aged(int nDays) const
    {
        // The other fields keep their defaults. Setting now keeps the job from depending on the
        // clock at the time of the call.
        tarnzip::history::Job job;
        job.days = nDays;
        job.now = m_nNow;
        return job;
    }

    ScratchFolder folder;
    int64_t m_nNow = 0;
    std::vector<std::string> m_names; // oldest first
};

TEST_F(HistoryApiTest, DryRunListsWhatTheJobThenDoes)
{
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        // Planned before the real job, because compress_aged changes the folder that the plan
        // describes.
        const tarnzip::history::JobResult planned = tarnzip::history::plan(folder.Path(), Aged(30), true);
        EXPECT_FALSE(planned.stopped);
        std::vector<tarnzip::history::FileResult> told;
        tarnzip::Options options;
        options.threads = threads;
        const tarnzip::history::JobResult done =
            tarnzip::history::compress_aged(folder.Path(), Aged(30), options,
                                            [&](const tarnzip::history::FileResult& f) { told.push_back(f); });
        // ASSERT and not EXPECT: the loop below indexes the three lists with one counter, so
        // unequal lengths must end the test here.
        ASSERT_EQ(done.files.size(), planned.files.size());
        ASSERT_EQ(told.size(), done.files.size());
        for (size_t i = 0; i < done.files.size(); ++i) {
            EXPECT_EQ(done.files[i].name, planned.files[i].name);
            EXPECT_EQ(done.files[i].outcome, planned.files[i].outcome);
            // In a plan, rehearsed marks the files the job would have handled; a file it would
            // skip has it false. In the real run it is false for both.
            EXPECT_EQ(planned.files[i].rehearsed, planned.files[i].outcome == tarnzip::history::Outcome::done);
            EXPECT_FALSE(done.files[i].rehearsed);
            // The callback's order has to match the result list with four threads as well as with
            // one.
            EXPECT_EQ(told[i].name, done.files[i].name);
        }
        const auto& oldest = *std::find_if(done.files.begin(), done.files.end(),
                                           [&](const auto& f) { return f.name == m_names[0]; });
        EXPECT_EQ(oldest.outcome, tarnzip::history::Outcome::done);
        EXPECT_EQ(oldest.source_size, HistoryContent(m_names[0]).size());
        const auto& recent = *std::find_if(done.files.begin(), done.files.end(),
                                           [&](const auto& f) { return f.name == m_names[2]; });
        // 2 days is under the limit of 30, so the file is listed with a reason for the skip and
        // not left out of the result.
        EXPECT_EQ(recent.skip, tarnzip::history::Skip::too_recent);
        // The job replaces the history file by its archive; the plain file must be gone.
        EXPECT_FALSE(FileExistsUtf8(folder / m_names[0]));

        // Back again, for the next round.
        tarnzip::history::Job range;
        const TzDateTime first = DaysBefore(m_nNow, 40);
        char sz[16];
        // The range's start is text in the order month, day, year: 1 March 2015 gives
        // "03/01/2015", 10 characters and the terminator.
        std::snprintf(sz, sizeof sz, "%02d/%02d/%04d", first.nMonth, first.nDay, first.nYear);
        range.from = sz;
        // One day, starting 40 days back, covers the oldest file and not the one of 35 days.
        range.days = 1;
        range.now = m_nNow;
        const auto expanded = tarnzip::history::expand_range(folder.Path(), range, options);
        EXPECT_EQ(ReadWholeFile(folder / m_names[0]), HistoryContent(m_names[0]));
        for (const std::string& name : {m_names[0], m_names[1]})
            std::filesystem::remove(folder / (name.substr(0, 8) + ".hsz"));
        (void)expanded;
    }
}

TEST_F(HistoryApiTest, RefusedJobsAndStopsAreTold)
{
    // A limit of 0 days is refused through the result: stopped is set and stop names the reason.
    // The stop request further down ends in an exception instead, so a caller has to handle both
    // ways.
    const auto refused = tarnzip::history::compress_aged(folder.Path(), Aged(0));
    EXPECT_TRUE(refused.stopped);
    EXPECT_EQ(refused.stop, tarnzip::history::Stop::days);

    tarnzip::Options options;
    // Requested before the call, so the job must notice it before it replaces a file.
    options.stop.request_stop();
    try {
        tarnzip::history::compress_aged(folder.Path(), Aged(30), options);
        FAIL() << "not stopped";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::stopped);
    }
    // Checked after both calls: neither the refused nor the stopped job may have removed a history
    // file.
    for (const std::string& name : m_names)
        EXPECT_TRUE(FileExistsUtf8(folder / name)) << name;
}

TEST_F(HistoryApiTest, StatusAndVerifyTellTheFolder)
{
    // 38 lies between 35 and 40, so one file becomes an archive and two stay plain.
    tarnzip::history::compress_aged(folder.Path(), Aged(38));
    tarnzip::history::Query query;
    query.now = m_nNow;
    query.forecast_days = 30;
    const tarnzip::history::Status status = tarnzip::history::status(folder.Path(), query);
    ASSERT_EQ(status.groups.size(), 1u);
    EXPECT_EQ(status.groups[0].group, 0x0A);
    EXPECT_EQ(status.totals.compressed_files, 1u);
    EXPECT_EQ(status.totals.plain_files, 2u);
    // Of the two plain files, the one of 35 days is past the 30 asked for and the one of 2 days is
    // not, which leaves 1.
    EXPECT_EQ(status.forecast.files, 1u);
    // Days run from oldest to newest, so the front is the day of 40 days ago, the one just
    // compressed.
    const tarnzip::history::Day& first = status.groups[0].days.front();
    EXPECT_EQ(first.state, tarnzip::history::DayState::compressed);
    EXPECT_EQ(first.compressed_name, m_names[0].substr(0, 8) + ".hsz");
    // With two plain files left, the optional must hold a date.
    ASSERT_TRUE(status.totals.oldest_plain.has_value());

    // A stale archive beside its history file, and a damaged one.
    tarnzip::Options replacing;
    replacing.replace = true;
    // This content differs from that of the second history file, so an archive made from it and
    // put under that file's name must be judged stale.
    WriteWholeFile(folder / "other", BytesOf("not the history file's data"));
    tarnzip::compress_file(folder / "other", folder / (m_names[1].substr(0, 8) + ".hsz"), tarnzip::Codec::lzw,
                           replacing);
    const std::string damaged = folder / (m_names[0].substr(0, 8) + ".hsz");
    Bytes bytes = ReadWholeFile(damaged);
    // Cutting the end leaves the header as it was, so it names more payload than the file now
    // holds.
    bytes.resize(bytes.size() - 3);
    WriteWholeFile(damaged, bytes);
    // The headers are read: the damaged archive's day says so.
    const tarnzip::history::Status checked = tarnzip::history::status(folder.Path(), query);
    const tarnzip::history::Day& cut = checked.groups[0].days.front();
    EXPECT_EQ(cut.archive_fault, tarnzip::history::ArchiveFault::payload_short);
    // The header still gives the old payload size. If the archive had 100 bytes, the header says
    // 84 and the file now has 97: 84 + 16 = 97 + 3.
    EXPECT_EQ(cut.archive_payload_size + 16, bytes.size() + 3);
    EXPECT_EQ(checked.totals.damaged_days, 1u);
    EXPECT_FALSE(checked.groups[0].days.back().before_first);
    // Both optionals are dereferenced next, hence the ASSERT.
    ASSERT_TRUE(checked.first_day && checked.last_day);
    EXPECT_EQ(*checked.first_day, cut.date);
    EXPECT_EQ(*checked.last_day, checked.groups[0].days.back().date);

    std::vector<std::string> told;
    const auto results =
        tarnzip::history::verify(folder.Path(), query, {},
                                 [&](const tarnzip::history::VerifyResult& r) { told.push_back(r.archive); });
    // Two days have an archive; the newest file has none and gives no result. The order is by
    // date, so the damaged archive comes before the stale one.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].state, tarnzip::history::VerifyResult::damaged);
    EXPECT_EQ(results[0].check.verdict, tarnzip::Verdict::payload_short);
    EXPECT_EQ(results[1].state, tarnzip::history::VerifyResult::stale);
    EXPECT_EQ(told.size(), 2u);

    // Each result is told while the work goes on: a stop asked for on
    // hearing the first leaves the second untested.
    tarnzip::Options stopping;
    stopping.threads = 1;
    told.clear();
    try {
        tarnzip::history::verify(folder.Path(), query, stopping, [&](const tarnzip::history::VerifyResult& r) {
            told.push_back(r.archive);
            // The request is made on the caller's own Options while verify is running, and the
            // running call has to see it.
            stopping.stop.request_stop();
        });
        ADD_FAILURE() << "not stopped";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::stopped) << e.what();
    }
    EXPECT_EQ(told.size(), 1u);

    try {
        // A missing folder is an error, not a status without groups.
        tarnzip::history::status(folder / "missing");
        FAIL();
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::open_source);
    }
}

TEST_F(HistoryApiTest, ARangeAfterTheFirstFileNamesItAndVerifyTellsFilesDone)
{
    // Both files past 30 days become archives, which the verification at the end of this test
    // counts.
    tarnzip::history::compress_aged(folder.Path(), Aged(30));
    const TzDateTime first = DaysBefore(m_nNow, 40), from = DaysBefore(m_nNow, 38);
    tarnzip::history::Query query;
    query.now = m_nNow;
    char szFrom[16];
    std::snprintf(szFrom, sizeof szFrom, "%02d/%02d/%04d", from.nMonth, from.nDay, from.nYear);
    query.from = szFrom;
    // Five days from 38 days ago reach to 34 days ago: the file of 35 days lies inside, the one of
    // 40 days before it.
    query.days = 5;
    const tarnzip::history::Status status = tarnzip::history::status(folder.Path(), query);
    ASSERT_EQ(status.groups.size(), 1u);
    const tarnzip::history::Date firstDay {first.nYear, first.nMonth, first.nDay};
    // The group's first file is reported even though its day lies outside the range asked for.
    EXPECT_EQ(status.groups[0].first_file, std::optional<tarnzip::history::Date>(firstDay));
    // The range's first day has no file and lies after the group's first.
    EXPECT_TRUE(status.groups[0].days[0].missing());
    EXPECT_FALSE(status.groups[0].days[0].before_first);

    // Two archives in the whole folder: the progress hears each done, of two.
    std::vector<std::pair<size_t, size_t>> heard;
    std::uint64_t nBytes = 0;
    tarnzip::Options options;
    options.threads = 2;
    // The empty query sets no range, so the file of 40 days is verified too. The empty argument
    // after the options stands for the callback per result, which is not wanted here.
    const auto results = tarnzip::history::verify(folder.Path(), {}, options, {},
                                                  [&](size_t nDone, size_t nFiles, std::uint64_t nRead) {
                                                      // The vector has no lock, so with two threads this
                                                      // relies on the progress calls not overlapping.
                                                      heard.emplace_back(nDone, nFiles);
                                                      // Overwritten at each call: what remains is the
                                                      // running total told last, compared below with the
                                                      // sum of both archive sizes.
                                                      nBytes = nRead;
                                                  });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(heard, (std::vector<std::pair<size_t, size_t>> {{1, 2}, {2, 2}}));
    EXPECT_EQ(nBytes, results[0].archive_size + results[1].archive_size);
}

// An archive's name that is a link to nothing (which the folder's listing
// leaves out) is told, not opened nor passed over.
TEST_F(HistoryApiTest, VerifyTellsAnArchiveNameThatIsALinkToNothing)
{
    const std::string linked = m_names[1].substr(0, 8) + ".hsz";
    std::error_code error;
    // The error_code overload does not throw, so a system that refuses symbolic links leads to a
    // skip and not to a failure.
    std::filesystem::create_symlink("nowhere", std::filesystem::u8path(folder / linked), error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    tarnzip::history::Query query;
    query.now = m_nNow;
    const auto results = tarnzip::history::verify(folder.Path(), query);
    // No job ran, so the folder's one archive name is the link.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].archive, linked);
    EXPECT_EQ(results[0].state, tarnzip::history::VerifyResult::not_file);
    EXPECT_TRUE(results[0].link);
}

// The texts every front end shows, one case per way a text is made.
TEST(HistoryTextTest, FaultsDoubtsAndDays)
{
    using namespace tarnzip::history;
    Day cut;
    cut.state = DayState::compressed;
    cut.compressed_name = "0A150301.hsz";
    cut.archive_fault = ArchiveFault::payload_short;
    cut.archive_payload_size = 500;
    // 116 bytes less the 16 of the header leave the 100 that the text says the file holds.
    cut.compressed_size = 116;
    // Copies the sizes too; with the fault changed, the expected text no longer mentions them.
    Day zero = cut;
    zero.archive_fault = ArchiveFault::header_zero;
    // Default values mean a day without files, which reads "missing". The day before the group's
    // first file, next, gives no text, since no file is expected there.
    Day gap;
    Day beforeFirst;
    beforeFirst.before_first = true;
    Day doubtful;
    doubtful.state = DayState::both;
    doubtful.plain_name = "0a150301.hst";
    // The plain and the archive name carry their own doubt bits. The expected text joins them with
    // "; ", the two of the archive first, and takes 2016-03-01 from the archive's name.
    doubtful.plain_doubts = doubt_lower_case;
    doubtful.compressed_name = "0A160301X.hsz";
    doubtful.compressed_doubts = doubt_name_length | doubt_dated_ahead;
    struct {
        const Day& day;
        const char* pszFault;
        const char* pszReason;
    } const cases[] = {
        {cut, "the header names 500 payload bytes, the file holds 100",
         "the header names 500 payload bytes, the file holds 100"},
        {zero, "the header's sizes are 0: its writer never finished it",
         "the header's sizes are 0: its writer never finished it"},
        {gap, "", "missing"},
        {beforeFirst, "", ""},
        {doubtful, "",
         "not 12 characters: no day's search of the expansion job finds it; dated 2016-03-01, ahead of today: the "
         "jobs take it for a year earlier; the group in lower case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszReason);
        // fault_text speaks of archive faults alone, so it is empty for the missing and the
        // doubtful day, where day_reason still has something to say.
        EXPECT_EQ(fault_text(c.day), c.pszFault);
        EXPECT_EQ(day_reason(c.day, 0x0A), c.pszReason);
    }
    // A history file's name of another length, and a run of days without a name.
    EXPECT_EQ(doubt_text(doubt_name_length | doubt_date_digits, "0B1503.hst", true, 0x0B),
              "not 12 characters: a job with --group 0B takes it, one for every group may pass it by; the date is "
              "not six digits (the jobs read its leading digits)");
    // Without a name there is no date to show, and the wording turns to "each" for the whole run
    // of days.
    EXPECT_EQ(doubt_text(doubt_dated_ahead, "", false, 0x0A),
              "dated ahead of today: the jobs take each for a year earlier");
}

TEST(HistoryTextTest, OddNamesAndVerifyProblems)
{
    using namespace tarnzip::history;
    // Fixed, because odd_text compares dates with it: 2015-03-20 is still ahead of the 18th, while
    // 2015-03-01 is past and therefore reported as outside the range.
    const Date today {2015, 3, 18};
    // February 2015 has 28 days, so the 31st runs 3 days over and is taken for 3 March. The name
    // dated 2016-03-01 is taken for one year earlier.
    struct {
        OddName name;
        const char* pszText;
    } const odd[] = {
        {{"0A150231.hst", 0x0A, OddReason::no_such_day, 1, Date {2015, 3, 3}, 0},
         "a day past the end of its month; the compression job takes it for 2015-03-03"},
        {{"0B150314.HST", 0x0B, OddReason::extension_case, 1, {}, 0},
         "the extension is not exactly \".hst\": the jobs leave it alone"},
        {{"0B150314.hsZ", 0x0B, OddReason::extension_case, 1, {}, 0},
         "the extension is not exactly \".hsz\": the jobs leave it alone"},
        {{"0A150320.hst", 0x0A, OddReason::ahead, 1, Date {2015, 3, 20}, 0},
         "dated ahead: the jobs take it for 2015-03-20, still ahead, and leave it until then"},
        {{"0A160301.hst", 0x0A, OddReason::ahead, 1, Date {2015, 3, 1}, 0},
         "dated ahead: the jobs take it for 2015-03-01, outside the range shown"},
    };
    for (const auto& c : odd)
        EXPECT_EQ(odd_text(c.name, today), c.pszText) << c.name.name;

    VerifyResult stale;
    stale.state = VerifyResult::stale;
    stale.plain = "0A150302.hst";
    stale.plain_size = 50;
    // Equal sizes, 50 and 50, make the text name the first differing byte.
    stale.check.data_read = 50;
    stale.differ_at = 7;
    VerifyResult shorter = stale;
    // With 40 against 50 the sizes are told instead, although differ_at is still 7 from the copy.
    shorter.check.data_read = 40;
    VerifyResult more = shorter;
    // The state alone changes how unequal sizes are explained: holds_more blames the history file,
    // stale the archive.
    more.state = VerifyResult::holds_more;
    more.check.data_read = 60;
    VerifyResult link;
    link.state = VerifyResult::not_file;
    // A link and a pipe share the state not_file; this flag picks between their texts.
    link.link = true;
    VerifyResult pipe;
    pipe.state = VerifyResult::not_file;
    VerifyResult damaged;
    damaged.state = VerifyResult::damaged;
    damaged.check.reason = "ends 12 bytes early";
    VerifyResult opened;
    opened.state = VerifyResult::unreadable;
    opened.path = "/h/0A150302.hsz";
    opened.check.verdict = tarnzip::Verdict::unreadable;
    opened.check.reason = "Permission denied";
    VerifyResult compared = opened;
    compared.path = "/h/0A150302.hst";
    // The verdict decides whose error is shown. The copy still carries "Permission denied" as its
    // check reason, but with a whole archive the text comes from os_error_text and the path is the
    // history file's.
    compared.check.verdict = tarnzip::Verdict::whole;
    compared.os_error_text = "Input/output error";
    // An untouched result means no problem and gives an empty text.
    VerifyResult whole;
    struct {
        const VerifyResult& result;
        const char* pszDetail;
    } const problems[] = {
        {stale, "differs from 0A150302.hst from byte 7 on: made before the history file last changed"},
        {shorter, "holds 40 bytes of data, 0A150302.hst 50: made before the history file last changed"},
        {more, "holds 60 bytes of data, 0A150302.hst only its first 50: the history file was cut or replaced"},
        {link, "a link, not followed"},
        {pipe, "not a regular file (a pipe or device); not opened"},
        {damaged, "ends 12 bytes early"},
        {opened, "/h/0A150302.hsz: Permission denied"},
        {compared, "/h/0A150302.hst: Input/output error"},
        {whole, ""},
    };
    for (const auto& c : problems)
        EXPECT_EQ(verify_detail(c.result), c.pszDetail);
}

} // namespace
