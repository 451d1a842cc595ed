// Two batch compression jobs on one folder at once (two hosts, or the tool
// beside the plug-in), each killed at a random moment or not at all, again
// and again: no day is ever lost. Each stays whole as its history file or
// as a compressed history file that expands to it. POSIX only (fork).
#include "ReliabilitySupport.h"

#include "history/HistoryFixtures.h"

#include "codec/CompressionTypes.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int CONCURRENT_ROUNDS = 50;
constexpr int CONCURRENT_DAYS = 8;

class ConcurrentJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nNow = TodayNoon();
        for (int nDay = 0; nDay < CONCURRENT_DAYS; ++nDay) {
            const std::string name = HistoryName(0x21, DaysBefore(m_nNow, 40 + nDay));
            Bytes content = RepetitiveText(30000 + 9000 * (size_t)nDay);
            const Bytes noise = PseudoRandomBytes(6000, (uint32_t)nDay);
            content.insert(content.begin() + 500, noise.begin(), noise.end());
            m_days.push_back({name, content});
        }
    }

    void Reset()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            std::filesystem::remove_all(entry.path());
        for (const auto& day : m_days)
            WriteWholeFile(m_folder / day.first, day.second);
    }

    pid_t StartJob()
    {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            CRecordingObserver quiet;
            TestJob job(m_folder.Path(), -1, 30);
            _exit(CompressAgedHistory(job.record, &quiet, m_nNow) == HISTORY_JOB_DONE ? 0 : 1);
        }
        return pid;
    }

    // The data a compressed history file expands to; empty when it does not.
    Bytes Expanded(const std::string& name)
    {
        const std::string check = m_scratch / "check";
        if (!TranscodeFileEx(TzFromUtf8(m_folder / name).c_str(), TzFromUtf8(check).c_str(), COMPRESS_NONE, nullptr))
            return Bytes();
        return ReadWholeFile(check);
    }

    // Every day whole under one of its names, and nothing partial under either.
    void CheckNothingLost(const std::string& when)
    {
        for (const auto& day : m_days) {
            const std::string hsz = day.first.substr(0, 8) + ".hsz";
            const bool bHst = FileExistsUtf8(m_folder / day.first), bHsz = FileExistsUtf8(m_folder / hsz);
            EXPECT_TRUE(bHst || bHsz) << when << ": " << day.first << " lost";
            if (bHst) {
                EXPECT_TRUE(ReadWholeFile(m_folder / day.first) == day.second) << when << ": " << day.first;
            }
            if (bHsz) {
                EXPECT_TRUE(Expanded(hsz) == day.second) << when << ": " << hsz << " does not expand to the day";
            }
        }
    }

    ScratchFolder m_folder, m_scratch;
    std::vector<std::pair<std::string, Bytes>> m_days;
    int64_t m_nNow = 0;
};

TEST_F(ConcurrentJobsTest, TwoJobsOnOneFolderKilledAtRandomLoseNoDay)
{
    // How long one job takes alone, so that the kills land inside the jobs.
    Reset();
    const auto start = std::chrono::steady_clock::now();
    int nStatus = 0;
    const pid_t pidAlone = StartJob();
    ASSERT_EQ(waitpid(pidAlone, &nStatus, 0), pidAlone);
    const long nJobUs =
        (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

    std::mt19937 rng(13);
    // A third of the jobs run to their end; the others are killed on the way.
    std::uniform_int_distribution<long> moment(-nJobUs, 2 * nJobUs);
    for (int nRound = 0; nRound < CONCURRENT_ROUNDS && !HasFailure(); ++nRound) {
        const std::string when = "round " + std::to_string(nRound);
        Reset();
        const long rgDelay[2] = {moment(rng), moment(rng)};
        const pid_t rgPid[2] = {StartJob(), StartJob()};
        ASSERT_GT(rgPid[0], 0);
        ASSERT_GT(rgPid[1], 0);
        const auto started = std::chrono::steady_clock::now();
        for (int i : {0, 1}) {
            if (rgDelay[i] < 0)
                continue;
            std::this_thread::sleep_until(started + std::chrono::microseconds(rgDelay[i]));
            kill(rgPid[i], SIGKILL);
        }
        for (int i : {0, 1}) {
            ASSERT_EQ(waitpid(rgPid[i], &nStatus, 0), rgPid[i]);
            if (WIFEXITED(nStatus)) {
                EXPECT_EQ(WEXITSTATUS(nStatus), 0) << when << ": a job that ran to its end reported a failure";
            }
        }
        CheckNothingLost(when);
        // And a job after them finishes the work.
        const pid_t pidAfter = StartJob();
        ASSERT_EQ(waitpid(pidAfter, &nStatus, 0), pidAfter);
        CheckNothingLost(when + ", after the next job");
        for (const auto& day : m_days)
            EXPECT_FALSE(FileExistsUtf8(m_folder / day.first)) << when << ": " << day.first << " not compressed";
    }
}

} // namespace
