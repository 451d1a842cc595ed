// tarnzip::history: the jobs, their dry run and stop, the folder's status
// and its verification, through the public header.
#include "ApiSupport.h"

#include "../history/HistoryFixtures.h"

#include <tarnzip/history.h>

namespace {

class HistoryApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nNow = TodayNoon();
        for (int nAge : {40, 35, 2}) {
            const std::string name = HistoryName(0x0A, DaysBefore(m_nNow, nAge));
            WriteWholeFile(folder / name, HistoryContent(name));
            m_names.push_back(name);
        }
    }
    tarnzip::history::Job Aged(int nDays) const
    {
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
        const tarnzip::history::JobResult planned = tarnzip::history::plan(folder.Path(), Aged(30), true);
        EXPECT_FALSE(planned.stopped);
        std::vector<tarnzip::history::FileResult> told;
        tarnzip::Options options;
        options.threads = threads;
        const tarnzip::history::JobResult done =
            tarnzip::history::compress_aged(folder.Path(), Aged(30), options,
                                            [&](const tarnzip::history::FileResult& f) { told.push_back(f); });
        ASSERT_EQ(done.files.size(), planned.files.size());
        ASSERT_EQ(told.size(), done.files.size());
        for (size_t i = 0; i < done.files.size(); ++i) {
            EXPECT_EQ(done.files[i].name, planned.files[i].name);
            EXPECT_EQ(done.files[i].outcome, planned.files[i].outcome);
            EXPECT_EQ(planned.files[i].rehearsed, planned.files[i].outcome == tarnzip::history::Outcome::done);
            EXPECT_FALSE(done.files[i].rehearsed);
            EXPECT_EQ(told[i].name, done.files[i].name);
        }
        const auto& oldest = *std::find_if(done.files.begin(), done.files.end(),
                                           [&](const auto& f) { return f.name == m_names[0]; });
        EXPECT_EQ(oldest.outcome, tarnzip::history::Outcome::done);
        EXPECT_EQ(oldest.source_size, HistoryContent(m_names[0]).size());
        const auto& recent = *std::find_if(done.files.begin(), done.files.end(),
                                           [&](const auto& f) { return f.name == m_names[2]; });
        EXPECT_EQ(recent.skip, tarnzip::history::Skip::too_recent);
        EXPECT_FALSE(FileExistsUtf8(folder / m_names[0]));

        // Back again, for the next round.
        tarnzip::history::Job range;
        const TzDateTime first = DaysBefore(m_nNow, 40);
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02d/%02d/%04d", first.nMonth, first.nDay, first.nYear);
        range.from = sz;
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
    const auto refused = tarnzip::history::compress_aged(folder.Path(), Aged(0));
    EXPECT_TRUE(refused.stopped);
    EXPECT_EQ(refused.stop, tarnzip::history::Stop::days);

    tarnzip::Options options;
    options.stop.request_stop();
    try {
        tarnzip::history::compress_aged(folder.Path(), Aged(30), options);
        FAIL() << "not stopped";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::stopped);
    }
    for (const std::string& name : m_names)
        EXPECT_TRUE(FileExistsUtf8(folder / name)) << name;
}

TEST_F(HistoryApiTest, StatusAndVerifyTellTheFolder)
{
    tarnzip::history::compress_aged(folder.Path(), Aged(38));
    tarnzip::history::Query query;
    query.now = m_nNow;
    query.forecast_days = 30;
    const tarnzip::history::Status status = tarnzip::history::status(folder.Path(), query);
    ASSERT_EQ(status.groups.size(), 1u);
    EXPECT_EQ(status.groups[0].group, 0x0A);
    EXPECT_EQ(status.totals.compressed_files, 1u);
    EXPECT_EQ(status.totals.plain_files, 2u);
    EXPECT_EQ(status.forecast.files, 1u);
    const tarnzip::history::Day& first = status.groups[0].days.front();
    EXPECT_EQ(first.state, tarnzip::history::DayState::compressed);
    EXPECT_EQ(first.compressed_name, m_names[0].substr(0, 8) + ".hsz");
    ASSERT_TRUE(status.totals.oldest_plain.has_value());

    // A stale archive beside its history file, and a damaged one.
    tarnzip::Options replacing;
    replacing.replace = true;
    WriteWholeFile(folder / "other", BytesOf("not the history file's data"));
    tarnzip::compress_file(folder / "other", folder / (m_names[1].substr(0, 8) + ".hsz"), tarnzip::Codec::lzw,
                           replacing);
    const std::string damaged = folder / (m_names[0].substr(0, 8) + ".hsz");
    Bytes bytes = ReadWholeFile(damaged);
    bytes.resize(bytes.size() - 3);
    WriteWholeFile(damaged, bytes);
    // The headers are read: the damaged archive's day says so.
    const tarnzip::history::Status checked = tarnzip::history::status(folder.Path(), query);
    const tarnzip::history::Day& cut = checked.groups[0].days.front();
    EXPECT_EQ(cut.archive_fault, tarnzip::history::ArchiveFault::payload_short);
    EXPECT_EQ(cut.archive_payload_size + 16, bytes.size() + 3);
    EXPECT_EQ(checked.totals.damaged_days, 1u);
    EXPECT_FALSE(checked.groups[0].days.back().before_first);
    ASSERT_TRUE(checked.first_day && checked.last_day);
    EXPECT_EQ(*checked.first_day, cut.date);
    EXPECT_EQ(*checked.last_day, checked.groups[0].days.back().date);

    std::vector<std::string> told;
    const auto results =
        tarnzip::history::verify(folder.Path(), query, {},
                                 [&](const tarnzip::history::VerifyResult& r) { told.push_back(r.archive); });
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
            stopping.stop.request_stop();
        });
        ADD_FAILURE() << "not stopped";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::stopped) << e.what();
    }
    EXPECT_EQ(told.size(), 1u);

    try {
        tarnzip::history::status(folder / "missing");
        FAIL();
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::open_source);
    }
}

} // namespace
