// TarnZip.dll as the host sees it: loaded by path, driven through its two
// exports, unloaded, under the Windows loader (Wine here).
#include "ParityData.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

typedef HostBytes Bytes;

// The bytes stop before the terminating zero, so "abc" becomes three bytes and compares equal to a
// file holding just that text.
Bytes BytesOf(const char* psz)
{
    return Bytes(psz, psz + strlen(psz));
}

// Each test gets a folder of its own and a DLL loaded by SetUp; the tests then drive it through
// m_host and look at what the jobs leave in the folder. Jobs run on after ZipFunction returns, so
// a test must wait for the job before it reads a target or counts messages.
class DllHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dll = PluginDllPath();
        ASSERT_FALSE(m_dll.empty()) << "TARNZIP_DLL names the DLL under test";
        m_folder = MakeHostFolder(L"tarnzip-host-");
        // Messages go to a file: a box would wait for a click that never comes.
        SetEnvironmentVariableW(L"TARNZIP_MESSAGE_LOG", Path(L"messages.log").c_str());
        // The load comes after the message variable is set, so the module finds it however early
        // it looks.
        ASSERT_TRUE(m_host.Load(m_dll)) << "LoadLibraryW failed: " << GetLastError();
    }

    void TearDown() override
    {
        // A failed load or a test that ended with Free leaves nothing to unload. Otherwise the job
        // is waited for first: unloading during a job ends it midway and leaves its temporary
        // file.
        if (m_host.IsLoaded()) {
            m_host.WaitForJob();
            m_host.Free();
        }
        std::error_code ec;
        // The error_code form reports a failure instead of throwing, so a folder that can't be
        // removed doesn't fail the test.
        std::filesystem::remove_all(m_folder, ec);
    }

    std::wstring Path(const std::wstring& name) const { return m_folder + L"\\" + name; }

    std::vector<std::string> Messages() const
    {
        Bytes log = ReadFileW(Path(L"messages.log"));
        std::vector<std::string> lines;
        std::string line;
        for (uint8_t b : log) {
            // A line counts only once its newline is there: "a\nb" gives just "a".
            if (b == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += (char)b;
            }
        }
        return lines;
    }

    // Returns -1 for a call that was not accepted, so one comparison with STATUS_DONE covers both
    // the start and the end of the job. The caller's strings outlive the job here, because the
    // wait happens before this returns.
    int RunJob(int nOperation, const std::wstring& source, const std::wstring& target)
    {
        if (m_host.ZipFunction(nOperation, 0, nullptr, source.c_str(), target.c_str(), -1, 0) != START_OK)
            return -1;
        return m_host.WaitForJob();
    }

    std::wstring m_dll;
    std::wstring m_folder;
    CPluginHost m_host;
};

// The status belongs to one load of the module: after a finished job, Free and Load bring back
// idle, not done. The null texts are accepted because this operation uses none of them.
TEST_F(DllHostTest, StatusIsIdleUntilTheFirstJobAndAfterEachReload)
{
    EXPECT_EQ(m_host.GetZipStatus(), STATUS_IDLE);
    ASSERT_EQ(m_host.ZipFunction(7, 0, nullptr, nullptr, nullptr, -1, 0), START_OK);
    EXPECT_EQ(m_host.WaitForJob(), STATUS_DONE) << "an unknown operation does nothing and ends with 2";
    EXPECT_TRUE(Messages().empty());
    ASSERT_TRUE(m_host.Free());
    ASSERT_TRUE(m_host.Load(m_dll));
    EXPECT_EQ(m_host.GetZipStatus(), STATUS_IDLE);
}

TEST_F(DllHostTest, CompressAndExpandWriteWhatTheLinuxBuildWrites)
{
    ASSERT_TRUE(WriteFileW(Path(L"abc"), BytesOf("abc")));
    ASSERT_EQ(RunJob(OP_COMPRESS, Path(L"abc"), Path(L"abc.tz")), STATUS_DONE);
    EXPECT_EQ(ReadFileW(Path(L"abc.tz")), Bytes(g_abcPacked, g_abcPacked + sizeof g_abcPacked));

    // The expected results are kept as size and hash, and the input is made afresh from the case.
    // All rounds share the names in, in.tz and out, so from the second round on each job must also
    // replace the file of the round before.
    for (size_t i = 0; i < g_nParityCases; ++i) {
        const ParityCase& c = g_parityCases[i];
        const Bytes input = MakeParityInput(c);
        ASSERT_TRUE(WriteFileW(Path(L"in"), input));
        ASSERT_EQ(RunJob(OP_COMPRESS, Path(L"in"), Path(L"in.tz")), STATUS_DONE) << c.pszName;
        const Bytes packed = ReadFileW(Path(L"in.tz"));
        EXPECT_EQ(packed.size(), c.nPackedSize) << c.pszName;
        EXPECT_EQ(ParityHash(packed), c.nPackedHash) << c.pszName;
        ASSERT_EQ(RunJob(OP_DECOMPRESS, Path(L"in.tz"), Path(L"out")), STATUS_DONE) << c.pszName;
        EXPECT_EQ(ReadFileW(Path(L"out")), input) << c.pszName;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DllHostTest, SecondCallDuringAJobIsRefusedAndChangesNothing)
{
    // 24u << 20 is 25,165,824: the job has to be still running when the two calls after its start
    // are made, or the refusal could not be seen. The packed size and hash are not used here,
    // hence the zeros.
    ParityCase big = {"big", PARITY_RANDOM, 24u << 20, 5, 0, 0};
    const Bytes data = MakeParityInput(big);
    ASSERT_TRUE(WriteFileW(Path(L"big"), data));
    ASSERT_TRUE(WriteFileW(Path(L"other"), BytesOf("other")));
    ASSERT_EQ(m_host.ZipFunction(OP_COMPRESS, 0, nullptr, Path(L"big").c_str(), Path(L"big.tz").c_str(), -1, 0),
              START_OK);
    EXPECT_EQ(m_host.GetZipStatus(), STATUS_RUNNING);
    EXPECT_EQ(m_host.ZipFunction(OP_DECOMPRESS, 0, nullptr, Path(L"other").c_str(), Path(L"other.out").c_str(), -1, 0),
              START_BUSY);
    EXPECT_EQ(m_host.WaitForJob(), STATUS_DONE);

    // Looked at only after the first job has ended, so a refused call that was merely queued would
    // show up here as a file or a message.
    EXPECT_FALSE(Exists(Path(L"other.out")));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DllHostTest, ANullTextTheJobUsesRefusesTheCall)
{
    ASSERT_TRUE(WriteFileW(Path(L"one"), BytesOf("first")));
    ASSERT_TRUE(WriteFileW(Path(L"two"), BytesOf("second")));
    // This job leaves "dst" as the last target used. "one" is not packed, and expanding it yields
    // its bytes unchanged, so "first" in dst marks this job's work.
    ASSERT_EQ(RunJob(OP_DECOMPRESS, Path(L"one"), Path(L"dst")), STATUS_DONE);
    // Held in a variable because the cases keep its pointer beyond their own statement; a
    // temporary's text would be gone by then.
    const std::wstring two = Path(L"two");
    // Each case has exactly one null, in a text its operation needs: the target of a single file,
    // the path of a batch, the date of a batch.
    const struct {
        int nOperation, nMode;
        const wchar_t *date, *path, *target;
    } cases[] = {
        {OP_DECOMPRESS, 0, L"", two.c_str(), nullptr},
        {OP_COMPRESS, MODE_BATCH, L"", nullptr, L""},
        {OP_DECOMPRESS, MODE_BATCH, nullptr, m_folder.c_str(), L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_host.ZipFunction(c.nOperation, c.nMode, c.date, c.path, c.target, -1, 1), START_NO_THREAD)
            << c.nOperation << " " << c.nMode;
    // Still the status of the job before the loop: a refused call doesn't reset it.
    EXPECT_EQ(m_host.GetZipStatus(), STATUS_DONE);
    EXPECT_EQ(ReadFileW(Path(L"dst")), BytesOf("first")) << "the previous target was not reused";
}

// The final status says that the job ended, not that it succeeded. The failure shows only in the
// message and in the absent target.
TEST_F(DllHostTest, MissingSourceShowsTheMessageAndStillEndsWith2)
{
    EXPECT_EQ(RunJob(OP_COMPRESS, Path(L"missing"), Path(L"dst")), STATUS_DONE);
    EXPECT_EQ(Messages(), std::vector<std::string>({"Couldn't open file!"}));
    EXPECT_FALSE(Exists(Path(L"dst")));
}

TEST_F(DllHostTest, UnloadDuringAJobEndsItAndFreesItsFiles)
{
    ParityCase big = {"big", PARITY_RANDOM, 50u << 20, 9, 0, 0};
    ASSERT_TRUE(WriteFileW(Path(L"big"), MakeParityInput(big)));
    int nMidJob = 0;
    for (int i = 0; i < 25; ++i) {
        // Round 0 uses the load from SetUp; later rounds load again, since each ends with Free.
        if (!m_host.IsLoaded()) {
            ASSERT_TRUE(m_host.Load(m_dll)) << i;
        }
        EXPECT_EQ(m_host.GetZipStatus(), STATUS_IDLE) << i;
        ASSERT_EQ(m_host.ZipFunction(OP_COMPRESS, 0, nullptr, Path(L"big").c_str(), Path(L"big.tz").c_str(), -1, 0),
                  START_OK)
            << i;
        // From the first instructions of the job to well into its writing.
        Sleep((DWORD)(i * 37 % 700));
        // The delay before this grows by 37 ms a round and wraps at 700: none in round 0, 666 ms
        // in round 18, 3 ms in round 19. A job may be over by then, so the rounds that really
        // interrupt one are counted.
        if (m_host.GetZipStatus() == STATUS_RUNNING)
            ++nMidJob;
        const ULONGLONG nStart = GetTickCount64();
        ASSERT_TRUE(m_host.Free()) << i;
        EXPECT_LT(GetTickCount64() - nStart, 5000u) << "unloading waits for nothing: " << i;
        // The ended job's exclusive opens are closed with it.
        EXPECT_TRUE(OpensExclusively(Path(L"big"))) << i;
        // An ended job leaves its temporary file, closed; the next job
        // writes under a name of its own.
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            if (entry.path().extension() == L".tarnzip-partial") {
                EXPECT_TRUE(OpensExclusively(entry.path().wstring())) << i;
                // Removed so that the next round meets only the file its own job leaves.
                std::filesystem::remove(entry.path());
            }
    }
    EXPECT_GT(nMidJob, 15) << "most unloads came while the job ran";
    // After 25 interrupted jobs a fresh load must still do a whole job, with the same bytes as
    // ever and no message.
    ASSERT_TRUE(m_host.Load(m_dll));
    EXPECT_EQ(m_host.GetZipStatus(), STATUS_IDLE);
    ASSERT_TRUE(WriteFileW(Path(L"abc"), BytesOf("abc")));
    ASSERT_EQ(RunJob(OP_COMPRESS, Path(L"abc"), Path(L"abc.tz")), STATUS_DONE);
    EXPECT_EQ(ReadFileW(Path(L"abc.tz")), Bytes(g_abcPacked, g_abcPacked + sizeof g_abcPacked));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DllHostTest, ThousandsOfLoadsUnloadingRightAfterAJobOrWithoutOne)
{
    // The worker may still be on its way out when the host sees status 2.
    // More loads than a process has TLS indices: a load that kept one
    // would make the runtime abort the process before the end.
    for (int i = 0; i < 1200; ++i) {
        if (!m_host.IsLoaded()) {
            ASSERT_TRUE(m_host.Load(m_dll)) << i;
        }
        ASSERT_EQ(m_host.GetZipStatus(), STATUS_IDLE) << i;
        // Three rounds in four run a job, 900 of the 1200; the other 300 unload a module that
        // never started one.
        if (i % 4 != 3) {
            ASSERT_EQ(m_host.ZipFunction(9, 0, nullptr, nullptr, nullptr, -1, 0), START_OK) << i;
            ASSERT_EQ(m_host.WaitForJob(), STATUS_DONE) << i;
        }
        ASSERT_TRUE(m_host.Free()) << i;
    }
}

namespace {

// Runs tarnzip.exe with the arguments in the folder and returns its exit
// status.
DWORD RunTool(const std::wstring& tool, const std::wstring& arguments, const std::wstring& folder)
{
    // CreateProcessW may write into the command line, so it is built in a string of its own and
    // passed as a writable buffer.
    std::wstring commandLine = L"\"" + tool + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return 99;
    // A tool still running after a minute leaves STILL_ACTIVE (259) as its exit status, so the
    // caller's comparison fails instead of the test hanging. 99 stands for a tool that could not
    // be started.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD dwExit = 99;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return dwExit;
}

} // namespace

TEST_F(DllHostTest, ToolTakesUnicodeArguments)
{
    const std::wstring tool = ToolPath();
    ASSERT_FALSE(tool.empty()) << "TARNZIP_TOOL names tarnzip.exe";
    const std::wstring source = Path(L"d\u00e4t\u00e4-\u03a9-\u4e2d.txt");
    const std::wstring target = Path(L"\u00e9t\u00e9.tz");
    ASSERT_TRUE(WriteFileW(source, BytesOf("abc")));
    EXPECT_EQ(RunTool(tool, L"compress -q \"" + source + L"\" -o \"" + target + L"\"", m_folder), 0u);
    EXPECT_EQ(ReadFileW(target), Bytes(g_abcPacked, g_abcPacked + sizeof g_abcPacked));
}

TEST_F(DllHostTest, ToolTakesAnOperandStartingWithASlashForAFileNotAnOption)
{
    const std::wstring tool = ToolPath();
    ASSERT_FALSE(tool.empty()) << "TARNZIP_TOOL names tarnzip.exe";
    // A file that is not there fails (1); an option the tool does not know
    // would be a usage error (2).
    EXPECT_EQ(RunTool(tool, L"list /tarnzip-no-such-folder/x.tz", m_folder), 1u);
}

// Process numbers come again under Wine, and a killed run leaves its folders
// behind: the name the next folder would have, taken by such a run, is passed
// over.
TEST(HostFolderTest, AFolderLeftByAnEarlierRunIsNeverTaken)
{
    const wchar_t szPrefix[] = L"tarnzip-left-";
    const std::wstring first = MakeHostFolder(szPrefix);
    const size_t nDash = first.rfind(L'-');
    // The folder name ends in a number after its last dash: a first folder ending in -120 makes
    // this one end in -121.
    const std::wstring left = first.substr(0, nDash + 1) + std::to_wstring(std::stoi(first.substr(nDash + 1)) + 1);
    std::filesystem::create_directory(left);
    // The stray entry makes the folder tell itself apart: had it been taken over, the second
    // folder would not be empty.
    std::filesystem::create_directory(left + L"\\stray");
    const std::wstring second = MakeHostFolder(szPrefix);
    EXPECT_NE(second, left);
    EXPECT_TRUE(std::filesystem::is_empty(second));
    for (const std::wstring& folder : {first, left, second})
        std::filesystem::remove_all(folder);
}

} // namespace
