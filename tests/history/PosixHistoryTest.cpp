// The compression job beside what POSIX allows in a history folder: names
// that are links, and a host appending to a history file while it is
// compressed.
#include "HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "history/ParallelHistory.h"

#include "history/HistoryVerify.h"
#include "platform/FaultInjection.h"
#include "platform/FileSearch.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <tarnzip/tarnzip.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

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
        ASSERT_EQ(::symlink(real.c_str(), (folder / link).c_str()), 0);
        ASSERT_EQ(::symlink((elsewhere / "private").c_str(), (folder / outside).c_str()), 0);
        CKeepLines log;
        TestJob job(folder.Path(), -1, 30);
        EXPECT_EQ(CompressAgedHistoryParallel(job.record, &log, nJobs, nNow), HISTORY_JOB_DONE);
        const std::string kept = " outcome " + std::to_string(HISTORY_FAILED) + " keep " +
                                 std::to_string(HISTORY_KEEP_NOT_REGULAR);
        EXPECT_EQ(log.m_lines, std::vector<std::string>({real + " outcome 0 keep 0", link + kept, outside + kept}));
        for (const std::string& name : {link, outside}) {
            EXPECT_TRUE(std::filesystem::is_symlink(folder / name)) << name;
            EXPECT_FALSE(FileExistsUtf8(folder / (name.substr(0, 8) + ".hsz"))) << name;
        }
        EXPECT_EQ(ReadWholeFile(elsewhere / "private"), BytesOf("not a history file"));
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
            nAppended += 7;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    CKeepLines log;
    TestJob job(folder.Path(), -1, 30);
    EXPECT_EQ(CompressAgedHistory(job.record, &log, nNow), HISTORY_JOB_DONE);
    bJobDone = true;
    host.join();
    EXPECT_EQ(log.m_lines, std::vector<std::string>({name + " outcome " + std::to_string(HISTORY_FAILED) + " keep " +
                                                     std::to_string(HISTORY_KEEP_CHANGED)}));
    ASSERT_TRUE(FileExistsUtf8(folder / name)) << "the records written meanwhile are lost";
    EXPECT_EQ(ReadWholeFile(folder / name).size(), data.size() + nAppended);
}

std::string Keep(HistoryOutcome nOutcome, HistoryKeepReason nKeep)
{
    return " outcome " + std::to_string(nOutcome) + " keep " + std::to_string(nKeep);
}

std::vector<std::string> Listing(const ScratchFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process of its own that holds a file open until it is told to go.
class CHolderProcess {
public:
    explicit CHolderProcess(const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_go), 0);
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            char c = fd >= 0 ? 'y' : 'n';
            ssize_t n = ::write(ready[1], &c, 1);
            n = ::read(m_go[0], &c, 1);
            _exit(n == 1 ? 0 : 1);
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~CHolderProcess() { Release(); }
    void Release()
    {
        if (m_pid <= 0)
            return;
        EXPECT_EQ(::write(m_go[1], "x", 1), 1);
        int nStatus = 0;
        ::waitpid(m_pid, &nStatus, 0);
        ::close(m_go[0]);
        ::close(m_go[1]);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_go[2] = {-1, -1};
};

// Ignores SIGIO while it lives: the process may then take a lease.
class CLeaseAllowed {
public:
    explicit CLeaseAllowed(bool bAllow) : m_bAllow(bAllow)
    {
        if (bAllow)
            m_previous = std::signal(SIGIO, SIG_IGN);
    }
    ~CLeaseAllowed()
    {
        if (m_bAllow)
            std::signal(SIGIO, m_previous);
    }

private:
    bool m_bAllow;
    void (*m_previous)(int) = SIG_DFL;
};

// Held open by another process or by this one (the host's own handle), a
// history file is compressed and kept, and goes once it is free; whether a
// lease can be had (SIGIO ignored) or /proc is looked through.
TEST(PosixHistoryTest, AHistoryFileHeldOpenIsKeptUntilItIsFree)
{
    const int64_t nNow = TodayNoon();
    const std::string name = HistoryName(1, DaysBefore(nNow, 40)), hsz = name.substr(0, 8) + ".hsz";
    const Bytes data = HistoryContent(name);
    for (bool bLease : {false, true}) {
        for (bool bOwnProcess : {false, true}) {
            SCOPED_TRACE(std::string(bLease ? "lease" : "/proc") + (bOwnProcess ? ", this process" : ", another"));
            CLeaseAllowed lease(bLease);
            ScratchFolder folder;
            WriteWholeFile(folder / name, data);
            std::unique_ptr<CHolderProcess> holder;
            int fdOwn = -1;
            if (bOwnProcess)
                fdOwn = ::open((folder / name).c_str(), O_RDONLY);
            else
                holder.reset(new CHolderProcess(folder / name));
            CKeepLines log;
            TestJob job(folder.Path(), -1, 30);
            EXPECT_EQ(CompressAgedHistory(job.record, &log, nNow), HISTORY_JOB_DONE);
            EXPECT_EQ(log.m_lines, std::vector<std::string>({name + Keep(HISTORY_FAILED, HISTORY_KEEP_IN_USE)}));
            EXPECT_EQ(ReadWholeFile(folder / name), data);
            EXPECT_EQ(Listing(folder), std::vector<std::string>({name, hsz}));
            if (holder)
                holder->Release();
            if (fdOwn >= 0)
                ::close(fdOwn);
            CKeepLines again;
            TestJob next(folder.Path(), -1, 30);
            EXPECT_EQ(CompressAgedHistory(next.record, &again, nNow), HISTORY_JOB_DONE);
            EXPECT_EQ(again.m_lines, std::vector<std::string>({name + Keep(HISTORY_DONE, HISTORY_KEEP_NONE)}));
            EXPECT_EQ(Listing(folder), std::vector<std::string>({hsz}));
        }
    }
}

// Compresses, then has the test act on the folder while the history file
// is aside and about to go back: the step after the transcoding that
// renames is the move back.
class CPausingTranscoder : public CHistoryTranscoder {
public:
    BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                  TranscodeResult* pResult) override
    {
        const BOOL bOk = CompressHistoryFile(pszSource, pszTarget, pVerdict, pResult);
        TzArmFaultPause(TZ_FAULT_RENAME);
        return bOk;
    }
};

// In use, and a new file under its name by the time it would go back: it
// stays under a visible name beside the new one, and both are reported.
TEST(PosixHistoryTest, AHistoryFileWhoseNameIsTakenMeanwhileIsKeptUnderAVisibleName)
{
    const int64_t nNow = TodayNoon();
    const std::string name = HistoryName(1, DaysBefore(nNow, 40)), hsz = name.substr(0, 8) + ".hsz";
    const Bytes data = HistoryContent(name), fresh = BytesOf("a new file under the old name");
    ScratchFolder folder;
    WriteWholeFile(folder / name, data);
    const int fdHeld = ::open((folder / name).c_str(), O_RDONLY);
    struct Log : CKeepLines {
        void OnFile(const HistoryFileEvent& e) override
        {
            CKeepLines::OnFile(e);
            m_kept = e.pszKeptAs ? TzToUtf8(e.pszKeptAs) : "";
        }
        std::string m_kept;
    } log;
    CPausingTranscoder pausing;
    TestJob job(folder.Path(), -1, 30);
    std::thread run([&] { CompressAgedHistory(job.record, &log, nNow, &pausing); });
    const bool bPaused = TzWaitFaultPaused(30000);
    if (bPaused)
        WriteWholeFile(folder / name, fresh);
    TzReleaseFaultPause();
    run.join();
    ::close(fdHeld);
    ASSERT_TRUE(bPaused);
    EXPECT_EQ(log.m_lines, std::vector<std::string>({name + Keep(HISTORY_FAILED, HISTORY_KEEP_MOVED)}));
    EXPECT_EQ(ReadWholeFile(folder / name), fresh);
    ASSERT_FALSE(log.m_kept.empty());
    EXPECT_EQ(ReadWholeFile(log.m_kept), data);
    const std::string kept = std::filesystem::path(log.m_kept).filename().string();
    EXPECT_EQ(kept.rfind(name + ".", 0), 0u) << kept;
    EXPECT_EQ(Listing(folder), std::vector<std::string>({name, kept, hsz}));
}

// A run that could not move a history file back (killed, or the move
// failed) leaves it under its hidden name; the next run of either job moves
// it back, and never deletes it.
TEST(PosixHistoryTest, AHistoryFileLeftAsideIsMovedBackByTheNextRun)
{
    const int64_t nNow = TodayNoon();
    const std::string name = HistoryName(1, DaysBefore(nNow, 40)), hsz = name.substr(0, 8) + ".hsz";
    const Bytes data = HistoryContent(name);
    ScratchFolder folder;
    WriteWholeFile(folder / name, data);
    const int fdHeld = ::open((folder / name).c_str(), O_RDONLY);
    CKeepLines log;
    TestJob job(folder.Path(), -1, 30);
    // The transcoder's rename into its own temporary name, the move into
    // place, then the move back.
    TzArmFault(TZ_FAULT_RENAME, 3, EIO);
    EXPECT_EQ(CompressAgedHistory(job.record, &log, nNow), HISTORY_JOB_DONE);
    TzDisarmFault();
    ::close(fdHeld);
    std::vector<std::string> names = Listing(folder);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], hsz);
    EXPECT_EQ(names[0].rfind("." + name + ".", 0), 0u) << names[0];
    EXPECT_EQ(ReadWholeFile(folder / names[0]), data);
    CFileSearch search;
    EXPECT_FALSE(search.FindFirst(TzFromUtf8(folder.Path() + "/*.hst").c_str())) << "hidden from the searches";

    char szDate[16];
    const TzDateTime day = DaysBefore(nNow, 40);
    std::snprintf(szDate, sizeof szDate, "%02d/%02d/%04d", day.nMonth, day.nDay, day.nYear);
    TestJob expand(folder.Path(), 1, 1, szDate);
    EXPECT_EQ(DecompressHistoryRange(expand.record, nullptr, nNow), HISTORY_JOB_DONE);
    EXPECT_EQ(Listing(folder), std::vector<std::string>({name, hsz}));
    EXPECT_EQ(ReadWholeFile(folder / name), data);
}

// Verification reports an archive's name that is a link (never followed
// into what it names) or a pipe (never opened: it would block), rather than
// passing over it.
TEST(PosixHistoryTest, VerifyReportsLinksAndPipesUnderArchiveNames)
{
    const int64_t nNow = TodayNoon();
    ScratchFolder folder, elsewhere;
    const std::string linked = HistoryName(1, DaysBefore(nNow, 40), ".hsz"),
                      pipe = HistoryName(2, DaysBefore(nNow, 40), ".hsz"),
                      whole = HistoryName(3, DaysBefore(nNow, 40), ".hsz");
    WriteWholeFile(elsewhere / "archive", tarnzip::encode(BytesOf("elsewhere"), tarnzip::Codec::lzw));
    ASSERT_EQ(::symlink((elsewhere / "archive").c_str(), (folder / linked).c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / pipe).c_str(), 0600), 0);
    WriteWholeFile(folder / whole, tarnzip::encode(BytesOf("here"), tarnzip::Codec::lzw));
    CHistoryFolder history;
    HistoryFolderOptions options;
    options.nNow = nNow;
    ASSERT_EQ(HISTORY_SCAN_OK, history.Scan(TzFromUtf8(folder.Path()).c_str(), options));
    std::vector<HistoryVerifyItem> items = PlanHistoryVerify(history, TzFromUtf8(folder.Path()).c_str());
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(2u, RunHistoryVerify(TzFromUtf8(folder.Path()).c_str(), items));
    std::map<std::string, std::pair<HistoryVerifyOutcome, UINT>> seen;
    for (const HistoryVerifyItem& item : items)
        seen[TzToUtf8(item.strArchive)] = {item.nOutcome, item.nKind};
    EXPECT_EQ(seen[linked], std::make_pair(HISTORY_VERIFY_NOT_FILE, (UINT)TZ_FILE_LINK));
    EXPECT_EQ(seen[pipe], std::make_pair(HISTORY_VERIFY_NOT_FILE, (UINT)TZ_FILE_OTHER));
    EXPECT_EQ(seen[whole].first, HISTORY_VERIFY_WHOLE);
}

} // namespace
