// Batch jobs killed (SIGKILL) at random moments in a child process: after
// each kill every history file is untouched or has a complete compressed
// copy (or, expanding, a complete history file or none), nothing partial
// stands under a final name, and the next run finishes the job without
// tripping over what the killed one left. POSIX only (fork).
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

constexpr int KILLED_RUNS = 30;
constexpr int HISTORY_DAYS = 4;

struct HistoryFile {
    std::string name;
    Bytes content;
    std::string Compressed() const { return name.substr(0, 8) + ".hsz"; }
};

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class KilledJobTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_nNow = TodayNoon();
        const TzDateTime first = DaysBefore(m_nNow, 40 + HISTORY_DAYS - 1);
        std::snprintf(m_szFirstDay, sizeof m_szFirstDay, "%02d/%02d/%04d", first.nMonth, first.nDay, first.nYear);
        // Two groups on each day, large enough that a kill often lands in
        // the middle of a file.
        for (int nDay = 0; nDay < HISTORY_DAYS; ++nDay)
            for (int nGroup : {0x02, 0xA0}) {
                HistoryFile f;
                f.name = HistoryName(nGroup, DaysBefore(m_nNow, 40 + HISTORY_DAYS - 1 - nDay));
                f.content = RepetitiveText(60000 + 30000 * (size_t)nDay + (size_t)nGroup);
                Bytes noise = PseudoRandomBytes(20000, (uint32_t)(nDay * 256 + nGroup));
                f.content.insert(f.content.begin() + 1000, noise.begin(), noise.end());
                m_files.push_back(f);
            }
    }

    bool Compressing() const { return GetParam(); }

    void Reset()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            std::filesystem::remove_all(entry.path());
        for (const HistoryFile& f : m_files) {
            if (Compressing())
                WriteWholeFile(m_folder / f.name, f.content);
            else
                WriteWholeFile(m_folder / f.Compressed(), Packed(f));
        }
    }

    const Bytes& Packed(const HistoryFile& f)
    {
        Bytes& packed = m_packed[f.name];
        if (packed.empty())
            packed = PackedAs(COMPRESS_LZW, f.content);
        return packed;
    }

    int RunJob(CHistoryObserver* pObserver)
    {
        TestJob job(m_folder.Path(), -1, Compressing() ? 30 : HISTORY_DAYS, m_szFirstDay);
        return Compressing() ? CompressAgedHistory(job.record, pObserver, m_nNow)
                             : DecompressHistoryRange(job.record, pObserver, m_nNow);
    }

    // Runs the job in a child and kills it after nDelayUs (never, when
    // negative). TRUE when the kill came before the job had ended.
    bool RunChild(long nDelayUs)
    {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            CRecordingObserver quiet;
            _exit(RunJob(&quiet) == HISTORY_JOB_DONE ? 0 : 1);
        }
        EXPECT_GT(pid, 0);
        if (nDelayUs >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(nDelayUs));
            kill(pid, SIGKILL);
        }
        int nStatus = 0;
        EXPECT_EQ(waitpid(pid, &nStatus, 0), pid);
        if (WIFEXITED(nStatus)) {
            EXPECT_EQ(WEXITSTATUS(nStatus), 0);
        }
        return WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL;
    }

    // The encoder is deterministic: a complete compressed copy is exactly
    // the bytes of the content packed.
    bool IsCompleteCopy(const HistoryFile& f) { return ReadWholeFile(m_folder / f.Compressed()) == Packed(f); }

    // What a kill may leave: each file whole under its final names,
    // temporary files under their own, and a history file on its way to
    // deletion whole under its hidden name (the next run moves it back).
    void CheckAfterKill()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
            const std::string name = entry.path().filename().string();
            bool bFinal = false;
            for (const HistoryFile& f : m_files) {
                bFinal |= name == f.name || name == f.Compressed();
                if (name.rfind("." + f.name + ".", 0) == 0 && EndsWith(name, ".tarnzip-aside")) {
                    bFinal = true;
                    EXPECT_EQ(ReadWholeFile(entry.path()), f.content) << name;
                }
            }
            EXPECT_TRUE(bFinal || EndsWith(name, ".tarnzip-partial")) << name;
        }
        for (const HistoryFile& f : m_files) {
            const bool bHst = FileExistsUtf8(m_folder / f.name), bHsz = FileExistsUtf8(m_folder / f.Compressed());
            if (bHst) {
                EXPECT_EQ(ReadWholeFile(m_folder / f.name), f.content) << f.name;
            }
            if (Compressing()) {
                EXPECT_TRUE(bHst || bHsz) << f.name << " lost";
                if (bHsz) {
                    EXPECT_TRUE(IsCompleteCopy(f)) << f.Compressed() << " is not complete";
                }
            } else {
                EXPECT_EQ(ReadWholeFile(m_folder / f.Compressed()), Packed(f)) << f.Compressed();
            }
        }
    }

    // The next run finishes the job: every file done and no failure. The
    // killed writer's temporary file stays until it is a day old; the run
    // after that removes it.
    void CheckNextRunFinishes()
    {
        CRecordingObserver observer;
        EXPECT_EQ(RunJob(&observer), HISTORY_JOB_DONE);
        EXPECT_TRUE(observer.Names(HISTORY_FAILED).empty());
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            if (EndsWith(entry.path().filename().string(), ".tarnzip-partial"))
                std::filesystem::last_write_time(entry.path(), std::filesystem::last_write_time(entry.path()) -
                                                                   std::chrono::hours(25));
        CRecordingObserver again;
        EXPECT_EQ(RunJob(&again), HISTORY_JOB_DONE);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), m_files.size() * (Compressing() ? 1 : 2)) << "no temporary file stays";
        for (const HistoryFile& f : m_files) {
            if (Compressing()) {
                EXPECT_FALSE(FileExistsUtf8(m_folder / f.name)) << f.name;
                EXPECT_TRUE(IsCompleteCopy(f)) << f.Compressed();
            } else {
                EXPECT_EQ(ReadWholeFile(m_folder / f.name), f.content) << f.name;
            }
        }
    }

    ScratchFolder m_folder;
    std::vector<HistoryFile> m_files;
    std::map<std::string, Bytes> m_packed;
    int64_t m_nNow = 0;
    char m_szFirstDay[16] = {};
};

TEST_P(KilledJobTest, KilledAtAnyMomentLeavesEveryFileWholeAndTheNextRunFinishes)
{
    // The shortest of a few whole runs: on a busy machine a run only takes
    // longer, so the kills still land inside the job.
    long nJobUs = LONG_MAX;
    for (int i = 0; i < 3; ++i) {
        Reset();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_FALSE(RunChild(-1));
        nJobUs = std::min(nJobUs, (long)std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
        CheckNextRunFinishes();
    }

    // Moments from the start of the process to the job's end.
    std::mt19937 rng(Compressing() ? 1 : 2);
    std::uniform_int_distribution<long> moment(0, nJobUs);
    // A loaded machine starts the child late, so some kills land before the
    // job: go on until enough have come while it ran.
    int nMidJob = 0;
    for (int i = 0; i < KILLED_RUNS || (nMidJob <= KILLED_RUNS / 2 && i < 4 * KILLED_RUNS); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        Reset();
        nMidJob += RunChild(moment(rng));
        CheckAfterKill();
        CheckNextRunFinishes();
        if (HasFailure())
            break;
    }
    EXPECT_GT(nMidJob, KILLED_RUNS / 2) << "most kills came while the job ran (a job takes " << nJobUs << " us)";
}

INSTANTIATE_TEST_SUITE_P(BatchJobs, KilledJobTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& test) {
                             return test.param ? "Compression" : "Expansion";
                         });

} // namespace
