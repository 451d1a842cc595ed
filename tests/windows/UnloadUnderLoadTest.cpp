// TarnZip.dll under load, as a host drives it: batch jobs unloaded in the
// middle, cycle after cycle, and one host thread polling the status while
// another starts jobs. No crash, no hang, the status as the exports
// describe it, and no history file lost.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

typedef HostBytes Bytes;

constexpr int HISTORY_DAYS = 4;
constexpr int UNLOAD_CYCLES = 40;

// Noon of the local date nDays before today.
SYSTEMTIME DaysAgo(int nDays)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    st.wHour = 12;
    st.wMinute = st.wSecond = st.wMilliseconds = 0;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart -= (ULONGLONG)nDays * 864000000000ull;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    FileTimeToSystemTime(&ft, &st);
    return st;
}

std::wstring HistoryStem(int nGroup, const SYSTEMTIME& day)
{
    wchar_t sz[16];
    swprintf(sz, 16, L"%02X%02d%02d%02d", (unsigned)nGroup, day.wYear % 100, day.wMonth, day.wDay);
    return sz;
}

// Record-like text with a stretch of noise, different for every seed.
Bytes HistoryContent(size_t nSize, uint32_t nSeed)
{
    static const char* const words[] = {"TAG", ";", "2015-03-05 12:00:00", "17.25", "OK", "\r\n", "alarm", "0"};
    std::mt19937 rng(nSeed);
    Bytes data;
    while (data.size() < nSize) {
        const char* w = words[rng() % 8];
        data.insert(data.end(), w, w + strlen(w));
        if (rng() % 50 == 0)
            for (int i = 0; i < 40; ++i)
                data.push_back((uint8_t)rng());
    }
    data.resize(nSize);
    return data;
}

struct HistoryFile {
    std::wstring stem;
    Bytes content;
    Bytes packed; // its compressed history file, as a whole run writes it
};

class UnloadUnderLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dll = PluginDllPath();
        ASSERT_FALSE(m_dll.empty()) << "TARNZIP_DLL names the DLL under test";
        m_folder = MakeHostFolder(L"tarnzip-load-");
        // Messages go to a file outside the history folder: a box would
        // wait for a click that never comes.
        m_log = m_folder + L"-messages.log";
        SetEnvironmentVariableW(L"TARNZIP_MESSAGE_LOG", m_log.c_str());
        const SYSTEMTIME first = DaysAgo(40 + HISTORY_DAYS - 1);
        wchar_t sz[16];
        swprintf(sz, 16, L"%02d/%02d/%04d", first.wMonth, first.wDay, first.wYear);
        m_firstDay = sz;
    }

    void TearDown() override
    {
        if (m_host.IsLoaded()) {
            m_host.WaitForJob();
            m_host.Free();
        }
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        DeleteFileW(m_log.c_str());
    }

    std::wstring Path(const std::wstring& name) const { return m_folder + L"\\" + name; }

    // Two groups on each of four days, large enough for a kill to land
    // inside a file.
    void MakeHistory()
    {
        for (int nDay = 0; nDay < HISTORY_DAYS; ++nDay)
            for (int nGroup : {0x03, 0xC0}) {
                HistoryFile f;
                f.stem = HistoryStem(nGroup, DaysAgo(40 + HISTORY_DAYS - 1 - nDay));
                f.content = HistoryContent(400000 + 150000 * (size_t)nDay, (uint32_t)(nDay * 256 + nGroup));
                m_files.push_back(f);
            }
    }

    void ClearFolder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            DeleteFileW(entry.path().wstring().c_str());
    }

    void PutHistory(bool bCompressed)
    {
        ClearFolder();
        for (const HistoryFile& f : m_files)
            ASSERT_TRUE(bCompressed ? WriteFileW(Path(f.stem + L".hsz"), f.packed)
                                    : WriteFileW(Path(f.stem + L".hst"), f.content));
    }

    int StartBatch(bool bCompress)
    {
        return bCompress ? m_host.ZipFunction(OP_COMPRESS, MODE_BATCH, L"", m_folder.c_str(), L"", -1, 30)
                         : m_host.ZipFunction(OP_DECOMPRESS, MODE_BATCH, m_firstDay.c_str(), m_folder.c_str(), L"", -1,
                                              HISTORY_DAYS);
    }

    // What an unload in the middle may leave: whole files under final
    // names, closed temporary files under their own.
    void CheckAfterUnload(bool bCompress, int nCycle)
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            const std::wstring name = entry.path().filename().wstring();
            bool bFinal = false;
            for (const HistoryFile& f : m_files)
                bFinal |= name == f.stem + L".hst" || name == f.stem + L".hsz";
            if (!bFinal) {
                EXPECT_TRUE(name.size() > 16 && name.compare(name.size() - 16, 16, L".tarnzip-partial") == 0)
                    << "cycle " << nCycle << ": " << entry.path().filename().string();
                EXPECT_TRUE(OpensExclusively(entry.path().wstring())) << "cycle " << nCycle << ": still open";
            }
        }
        for (const HistoryFile& f : m_files) {
            const std::string name = std::filesystem::path(f.stem).string();
            const bool bHst = Exists(Path(f.stem + L".hst")), bHsz = Exists(Path(f.stem + L".hsz"));
            if (bHst) {
                EXPECT_TRUE(ReadFileW(Path(f.stem + L".hst")) == f.content) << "cycle " << nCycle << ": " << name;
            }
            if (bHsz) {
                EXPECT_TRUE(ReadFileW(Path(f.stem + L".hsz")) == f.packed) << "cycle " << nCycle << ": " << name;
            }
            if (bCompress)
                EXPECT_TRUE(bHst || bHsz) << "cycle " << nCycle << ": " << name << " lost";
            else
                EXPECT_TRUE(bHsz) << "cycle " << nCycle << ": " << name;
        }
    }

    // A whole run after the unloaded one: done, and every file finished.
    // The ended job's temporary file stays until it is a day old; the run
    // after that removes it.
    void CheckNextRunFinishes(bool bCompress, int nCycle)
    {
        ASSERT_EQ(StartBatch(bCompress), START_OK) << "cycle " << nCycle;
        EXPECT_EQ(m_host.WaitForJob(), STATUS_DONE) << "cycle " << nCycle;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            if (entry.path().extension() == L".tarnzip-partial")
                std::filesystem::last_write_time(entry.path(), std::filesystem::last_write_time(entry.path()) -
                                                                   std::chrono::hours(25));
        ASSERT_EQ(StartBatch(bCompress), START_OK) << "cycle " << nCycle;
        EXPECT_EQ(m_host.WaitForJob(), STATUS_DONE) << "cycle " << nCycle;
        size_t nNames = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            (void)entry;
            ++nNames;
        }
        EXPECT_EQ(nNames, m_files.size() * (bCompress ? 1 : 2)) << "cycle " << nCycle << ": no temporary file stays";
        for (const HistoryFile& f : m_files) {
            if (bCompress)
                EXPECT_FALSE(Exists(Path(f.stem + L".hst"))) << "cycle " << nCycle;
            else
                EXPECT_TRUE(ReadFileW(Path(f.stem + L".hst")) == f.content) << "cycle " << nCycle;
            EXPECT_TRUE(ReadFileW(Path(f.stem + L".hsz")) == f.packed) << "cycle " << nCycle;
        }
    }

    std::vector<std::string> Messages() const
    {
        const Bytes log = ReadFileW(m_log);
        std::vector<std::string> lines;
        std::string line;
        for (uint8_t b : log) {
            if (b == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (b != '\r') {
                line += (char)b;
            }
        }
        return lines;
    }

    std::wstring m_dll;
    std::wstring m_folder;
    std::wstring m_log;
    std::wstring m_firstDay;
    std::vector<HistoryFile> m_files;
    CPluginHost m_host;
};

TEST_F(UnloadUnderLoadTest, BatchJobsUnloadedMidJobLoseNoHistoryAndTheNextRunFinishes)
{
    MakeHistory();
    // A whole compression: what each compressed history file holds, and how
    // long a batch takes here.
    ASSERT_TRUE(m_host.Load(m_dll)) << "LoadLibraryW failed: " << GetLastError();
    PutHistory(false);
    const ULONGLONG nStart = GetTickCount64();
    ASSERT_EQ(StartBatch(true), START_OK);
    ASSERT_EQ(m_host.WaitForJob(), STATUS_DONE);
    const DWORD nJobMs = (DWORD)(GetTickCount64() - nStart);
    for (HistoryFile& f : m_files) {
        f.packed = ReadFileW(Path(f.stem + L".hsz"));
        ASSERT_FALSE(f.packed.empty());
        ASSERT_FALSE(Exists(Path(f.stem + L".hst")));
    }
    ASSERT_TRUE(m_host.Free());

    std::mt19937 rng(8);
    std::uniform_int_distribution<DWORD> moment(0, nJobMs);
    // On a loaded machine the times vary and some unloads come after the
    // job: go on until enough have come while it ran.
    int nMidJob = 0;
    for (int i = 0; i < UNLOAD_CYCLES || (nMidJob <= UNLOAD_CYCLES / 3 && i < 3 * UNLOAD_CYCLES); ++i) {
        const bool bCompress = i % 2 == 0;
        PutHistory(!bCompress);
        ASSERT_TRUE(m_host.Load(m_dll)) << i;
        ASSERT_EQ(m_host.GetZipStatus(), STATUS_IDLE) << i;
        ASSERT_EQ(StartBatch(bCompress), START_OK) << i;
        // Poll until the moment comes: running, or done.
        const ULONGLONG nUnloadAt = GetTickCount64() + moment(rng);
        int nStatus;
        do {
            nStatus = m_host.GetZipStatus();
            ASSERT_TRUE(nStatus == STATUS_RUNNING || nStatus == STATUS_DONE) << i << ": " << nStatus;
            Sleep(1);
        } while (GetTickCount64() < nUnloadAt);
        nMidJob += m_host.GetZipStatus() == STATUS_RUNNING;
        const ULONGLONG nFreeStart = GetTickCount64();
        ASSERT_TRUE(m_host.Free()) << i;
        EXPECT_LT(GetTickCount64() - nFreeStart, 5000u) << "unloading waits for no whole job: " << i;

        CheckAfterUnload(bCompress, i);
        ASSERT_TRUE(m_host.Load(m_dll)) << i;
        EXPECT_EQ(m_host.GetZipStatus(), STATUS_IDLE) << "a fresh load starts idle: " << i;
        CheckNextRunFinishes(bCompress, i);
        ASSERT_TRUE(m_host.Free()) << i;
        if (HasFailure())
            break;
    }
    EXPECT_GT(nMidJob, UNLOAD_CYCLES / 3) << "many unloads came while the job ran (a batch takes " << nJobMs << " ms)";
    EXPECT_TRUE(Messages().empty());
}

struct PollerState {
    CPluginHost* pHost = nullptr;
    std::atomic<bool> bStop {false};
    std::atomic<bool> bStarted {false};
    std::atomic<long> nPolls {0};
    std::atomic<long> nIdleAfterStart {0};
    std::atomic<long> nBadValues {0};
    std::atomic<long> nSeen[4] = {};
};

DWORD WINAPI PollStatus(LPVOID pParam)
{
    auto* p = static_cast<PollerState*>(pParam);
    while (!p->bStop) {
        // Read the flag first: once a job has been started the status is
        // never idle again while the module stays loaded.
        const bool bStarted = p->bStarted;
        const int nStatus = p->pHost->GetZipStatus();
        ++p->nPolls;
        if (nStatus < STATUS_IDLE || nStatus > STATUS_STOPPED) {
            ++p->nBadValues;
            continue;
        }
        ++p->nSeen[nStatus];
        if (bStarted && nStatus == STATUS_IDLE)
            ++p->nIdleAfterStart;
    }
    return 0;
}

TEST_F(UnloadUnderLoadTest, OneThreadPollsTheStatusWhileAnotherStartsJobs)
{
    ASSERT_TRUE(m_host.Load(m_dll)) << "LoadLibraryW failed: " << GetLastError();
    ASSERT_TRUE(WriteFileW(Path(L"src"), HistoryContent(300000, 4)));
    PollerState state;
    state.pHost = &m_host;
    HANDLE hPoller = CreateThread(nullptr, 0, PollStatus, &state, 0, nullptr);
    ASSERT_NE(hPoller, nullptr);

    int nBusy = 0;
    for (int i = 0; i < 300; ++i) {
        // Jobs that do nothing, single files, and batch jobs that stop at
        // once (0 days), each ending with its own status.
        int nResult, nExpected;
        const std::wstring src = Path(L"src"), dst = Path(L"dst");
        switch (i % 3) {
        case 0:
            nResult = m_host.ZipFunction(9, 0, nullptr, nullptr, nullptr, -1, 0);
            nExpected = STATUS_DONE;
            break;
        case 1:
            nResult = m_host.ZipFunction(OP_COMPRESS, 0, L"", src.c_str(), dst.c_str(), -1, 0);
            nExpected = STATUS_DONE;
            break;
        default:
            nResult = m_host.ZipFunction(OP_COMPRESS, MODE_BATCH, L"", m_folder.c_str(), L"", -1, 0);
            nExpected = STATUS_STOPPED;
            break;
        }
        ASSERT_EQ(nResult, START_OK) << i;
        state.bStarted = true;
        // A second start while the job may still run: refused, or (when
        // the job was quicker) a job of its own, waited for as well.
        const int nSecond = m_host.ZipFunction(9, 0, nullptr, nullptr, nullptr, -1, 0);
        ASSERT_TRUE(nSecond == START_OK || nSecond == START_BUSY) << i;
        if (nSecond == START_BUSY) {
            ++nBusy;
            EXPECT_EQ(m_host.WaitForJob(10000), nExpected) << i;
        } else {
            EXPECT_EQ(m_host.WaitForJob(10000), STATUS_DONE) << i;
        }
    }
    state.bStop = true;
    EXPECT_EQ(WaitForSingleObject(hPoller, 10000), WAIT_OBJECT_0) << "the poller ended";
    CloseHandle(hPoller);

    EXPECT_EQ(state.nBadValues, 0);
    EXPECT_EQ(state.nIdleAfterStart, 0);
    EXPECT_GT(state.nPolls, 1000);
    EXPECT_GT(state.nSeen[STATUS_RUNNING], 0);
    EXPECT_GT(state.nSeen[STATUS_DONE], 0);
    EXPECT_GT(state.nSeen[STATUS_STOPPED], 0);
    EXPECT_GT(nBusy, 0) << "some second starts came while a job ran";
    EXPECT_TRUE(Messages().empty());
    ASSERT_TRUE(m_host.Free());
}

} // namespace
