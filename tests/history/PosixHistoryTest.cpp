// The compression job beside what POSIX allows in a history folder: names
// that are links, and a host appending to a history file while it is
// compressed.
#include "HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "history/ParallelHistory.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Runs the history compression job on scratch folders and compares the file events it reports with
// the expected outcome and keep codes. The observer turns each event into one text line and stores
// the lines in arrival order, so the number and order of events are part of each check. One test
// puts symbolic links among the history names; the other lets a thread append to the only file
// until the job returns. Both then look at the disk, because an event alone does not show what is
// left there.
class CNameLog : public CHistoryObserver {
public:
    void OnFile(const HistoryFileEvent& e) override
    {
        m_lines.push_back(TzToUtf8(e.pszName) + " outcome " + std::to_string(e.nOutcome) + " keep " +
                          std::to_string(e.nKeep));
    }
    void OnStop(HistoryStopReason, const WCHAR*) override {}
    std::vector<std::string> m_lines;
};

TEST(PosixHistoryTest, AHistoryNameThatIsALinkIsLeftAloneOneAtATimeOrSeveral)
{
    const int64_t nNow = TodayNoon();
    const std::string real = HistoryName(1, DaysBefore(nNow, 40)), link = HistoryName(2, DaysBefore(nNow, 40)),
                      outside = HistoryName(3, DaysBefore(nNow, 40));
    std::vector<std::string> expected;
    for (UINT nJobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(nJobs));
        ScratchFolder folder, elsewhere;
        WriteWholeFile(folder / real, HistoryContent(real));
        WriteWholeFile(elsewhere / "private", BytesOf("not a history file"));
        // This link holds a bare file name, so it resolves inside the same folder; the next one
        // holds a full path and leads out of it.
        ASSERT_EQ(::symlink(real.c_str(), (folder / link).c_str()), 0);
        ASSERT_EQ(::symlink((elsewhere / "private").c_str(), (folder / outside).c_str()), 0);
        CNameLog log;
        TestJob job(folder.Path(), -1, 30);
        EXPECT_EQ(CompressAgedHistoryParallel(job.record, &log, nJobs, nNow), HISTORY_JOB_DONE);
        const std::string kept = " outcome " + std::to_string(HISTORY_FAILED) + " keep " +
                                 std::to_string(HISTORY_KEEP_NOT_REGULAR);
        // The lists are compared in order, so four jobs must report the files in the same sequence
        // as one.
        EXPECT_EQ(log.m_lines, std::vector<std::string>({real + " outcome 0 keep 0", link + kept, outside + kept}));
        for (const std::string& name : {link, outside}) {
            EXPECT_TRUE(std::filesystem::is_symlink(folder / name)) << name;
            EXPECT_FALSE(FileExistsUtf8(folder / (name.substr(0, 8) + ".hsz"))) << name;
        }
        EXPECT_EQ(ReadWholeFile(elsewhere / "private"), BytesOf("not a history file"));
        // With the real file gone the first link dangles, and exists() would follow it; that is
        // why the links are tested with is_symlink.
        EXPECT_FALSE(std::filesystem::exists(folder / real));
    }
}

TEST(PosixHistoryTest, AHistoryFileAppendedToDuringTheJobIsKeptWithEveryRecord)
{
    const int64_t nNow = TodayNoon();
    ScratchFolder folder;
    const std::string name = HistoryName(1, DaysBefore(nNow, 40));
    Bytes data = PseudoRandomBytes(4u << 20, 5);
    WriteWholeFile(folder / name, data);
    // The host goes on writing records for as long as the job runs.
    std::atomic<bool> bJobDone {false};
    size_t nAppended = 0;
    std::thread host([&] {
        while (!bJobDone) {
            FILE* pFile = std::fopen((folder / name).c_str(), "ab");
            if (!pFile)
                break;
            std::fputs("record\n", pFile);
            std::fclose(pFile);
            // Counts the 7 bytes of "record\n". The plain variable needs no lock because the main
            // thread reads it only after join().
            nAppended += 7;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    CNameLog log;
    TestJob job(folder.Path(), -1, 30);
    EXPECT_EQ(CompressAgedHistory(job.record, &log, nNow), HISTORY_JOB_DONE);
    // Must come before join(), or the thread's loop would not end.
    bJobDone = true;
    host.join();
    EXPECT_EQ(log.m_lines, std::vector<std::string>({name + " outcome " + std::to_string(HISTORY_FAILED) + " keep " +
                                                     std::to_string(HISTORY_KEEP_CHANGED)}));
    ASSERT_TRUE(FileExistsUtf8(folder / name)) << "the records written meanwhile are lost";
    EXPECT_EQ(ReadWholeFile(folder / name).size(), data.size() + nAppended);
}

} // namespace
