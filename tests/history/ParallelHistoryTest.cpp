// Batch compression several files at a time against one at a time: the same
// files written and deleted with the same bytes, the same events in the same
// order, the same message boxes.
#include "HistoryFixtures.h"

#include "history/ParallelHistory.h"
#include "plugin/JobMessages.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// Everything an event tells, as text, so two runs compare in one go.
class CEventLog : public CHistoryObserver {
public:
    void OnFile(const HistoryFileEvent& e) override
    {
        std::string line = TzToUtf8(e.pszName) + " outcome " + std::to_string(e.nOutcome) + " skip " +
                           std::to_string(e.nSkip);
        if (e.pResult)
            line += " failure " + std::to_string(e.pResult->nFailure) + " path " + Base(e.pResult->strPath) +
                    " os " + std::to_string(e.pResult->lOsError) + " in " + std::to_string(e.pResult->nSourceBytes) +
                    " out " + std::to_string(e.pResult->nTargetBytes) + " data " +
                    std::to_string(e.pResult->nDataBytes);
        if (e.pszSource)
            line += " from " + Base(e.pszSource) + " to " + Base(e.pszTarget);
        line += " delete " + std::to_string(e.lDeleteError);
        m_lines.push_back(line);
    }
    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        m_lines.push_back("stop " + std::to_string(nReason) + " " + TzToUtf8(pszDetail));
    }

    std::vector<std::string> m_lines;

private:
    static std::string Base(const TzString& path)
    {
        std::string s = TzToUtf8(path.c_str());
        return s.substr(s.find_last_of("/\\") + 1);
    }
};

std::map<std::string, Bytes> Contents(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_directory() ? BytesOf("<folder>") : ReadWholeFile(entry.path().string());
    return files;
}

// A folder with every kind of file the job meets: many old enough, some too
// recent, today's, names it must leave alone, and files whose compression
// fails in three ways.
void Populate(const std::string& folder, int64_t nNow)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    for (int nGroup = 0; nGroup < 6; ++nGroup)
        for (int nDay = 31; nDay < 36; ++nDay) {
            const std::string name = HistoryName(nGroup, DaysBefore(nNow, nDay));
            Bytes data = HistoryContent(name);
            // A few larger ones, so that the threads overlap.
            if ((nGroup + nDay) % 7 == 0) {
                Bytes more = RepetitiveText(400000);
                data.insert(data.end(), more.begin(), more.end());
            }
            WriteWholeFile(folder + "/" + name, data);
        }
    WriteWholeFile(folder + "/" + HistoryName(7, DaysBefore(nNow, 3)), BytesOf("recent"));
    WriteWholeFile(folder + "/" + HistoryName(7, DaysBefore(nNow, 0)), BytesOf("today"));
    WriteWholeFile(folder + "/" + HistoryName(8, DaysBefore(nNow, 40), ".HST"), BytesOf("capital"));
    WriteWholeFile(folder + "/zz999999.hst", BytesOf("no date"));
    // Final names that are folders, never replaced.
    const std::string blocked = HistoryName(9, DaysBefore(nNow, 45)), occupied = HistoryName(10, DaysBefore(nNow, 45));
    WriteWholeFile(folder + "/" + blocked, HistoryContent(blocked));
    WriteWholeFile(folder + "/" + occupied, HistoryContent(occupied));
    std::filesystem::create_directory(folder + "/" + blocked.substr(0, 8) + ".hsz");
    std::filesystem::create_directory(folder + "/" + occupied.substr(0, 8) + ".hsz");
    // A compressed source that ends inside its stream fails as a read.
    const Bytes cut = {'*', '*', '+', '+', 'L', 'Z', 'W', ' ', 0, 1, 0, 0, 2, 0, 0, 0, 0x30, 0x98};
    WriteWholeFile(folder + "/" + HistoryName(11, DaysBefore(nNow, 50)), cut);
}

class ParallelHistoryTest : public ::testing::Test {
protected:
    ScratchFolder root;
    const std::string serial = root / "serial";
    const std::string parallel = root / "parallel";
};

TEST_F(ParallelHistoryTest, SameFilesEventsAndBytesAsOneAtATime)
{
    const int64_t nNow = TodayNoon();
    Populate(serial, nNow);
    CEventLog serialLog;
    TestJob serialJob(serial, -1, 30);
    EXPECT_EQ(CompressAgedHistory(serialJob.record, &serialLog, nNow), HISTORY_JOB_DONE);
    const std::map<std::string, Bytes> expected = Contents(serial);
    ASSERT_GT(serialLog.m_lines.size(), 30u);

    for (UINT nJobs : {2u, 4u, 64u}) {
        Populate(parallel, nNow);
        CEventLog parallelLog;
        TestJob parallelJob(parallel, -1, 30);
        EXPECT_EQ(CompressAgedHistoryParallel(parallelJob.record, &parallelLog, nJobs, nNow), HISTORY_JOB_DONE);
        EXPECT_EQ(parallelLog.m_lines, serialLog.m_lines) << nJobs << " jobs";
        EXPECT_TRUE(Contents(parallel) == expected) << nJobs << " jobs";
        EXPECT_EQ(TzToUtf8(parallelJob.szPath).substr(parallel.size()), TzToUtf8(serialJob.szPath).substr(serial.size()))
            << "the record gets its separator";
    }
}

TEST_F(ParallelHistoryTest, ThePlugInsObserverShowsTheSameMessageBoxesInTheSameOrder)
{
    const int64_t nNow = TodayNoon();
    Populate(serial, nNow);
    Populate(parallel, nNow);
    std::vector<std::string> serialMessages, parallelMessages;
    {
        MessageCapture capture;
        TestJob job(serial, -1, 30);
        CJobMessages boxes;
        EXPECT_EQ(CompressAgedHistory(job.record, &boxes, nNow), HISTORY_JOB_DONE);
        serialMessages = capture.Messages();
    }
    {
        MessageCapture capture;
        TestJob job(parallel, -1, 30);
        CJobMessages boxes;
        EXPECT_EQ(CompressAgedHistoryParallel(job.record, &boxes, 8, nNow), HISTORY_JOB_DONE);
        parallelMessages = capture.Messages();
    }
    EXPECT_EQ(serialMessages.size(), 3u);
    EXPECT_EQ(parallelMessages, serialMessages);
    EXPECT_TRUE(Contents(parallel) == Contents(serial));
}

TEST_F(ParallelHistoryTest, RefusedJobsStopTheSameWayAndTouchNothing)
{
    const int64_t nNow = TodayNoon();
    Populate(parallel, nNow);
    const std::map<std::string, Bytes> before = Contents(parallel);
    for (auto [nGroup, nDays] : {std::pair<int, int>(-1, 0), std::pair<int, int>(300, 30)}) {
        CEventLog serialLog, parallelLog;
        TestJob serialJob(parallel, nGroup, nDays), parallelJob(parallel, nGroup, nDays);
        EXPECT_EQ(CompressAgedHistory(serialJob.record, &serialLog, nNow), HISTORY_JOB_STOPPED);
        EXPECT_EQ(CompressAgedHistoryParallel(parallelJob.record, &parallelLog, 4, nNow), HISTORY_JOB_STOPPED);
        EXPECT_EQ(parallelLog.m_lines, serialLog.m_lines);
        ASSERT_EQ(parallelLog.m_lines.size(), 1u);
    }
    EXPECT_TRUE(Contents(parallel) == before);
}

} // namespace
