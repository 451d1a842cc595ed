// The compression job beside another Windows program that holds a history
// file open: our own holder program, a process of its own (Wine enforces
// share modes among its processes).
#include "HistoryFixtures.h"

#include "history/HistoryJobs.h"

#include <windows.h>

#include <memory>

namespace {

// HistoryHolderProgram on a file, until Release.
class CHolderProcess {
public:
    // Returns only once the ready file exists, so the history file is already held when the caller
    // goes on. The holder gets three quoted paths: the file to hold, the ready file it makes and
    // the go file it waits for.
    explicit CHolderProcess(const ScratchFolder& folder, const std::string& name) : m_go(folder.Wide("go"))
    {
        wchar_t szHolder[MAX_PATH];
        // The call gives 0 for a variable that is not set and the needed size when the buffer is
        // too small, so both bounds are checked.
        const DWORD nHolder = GetEnvironmentVariableW(L"TARNZIP_HOLDER", szHolder, MAX_PATH);
        EXPECT_TRUE(nHolder > 0 && nHolder < MAX_PATH) << "TARNZIP_HOLDER names the holder program";
        const TzString ready = folder.Wide("ready");
        std::wstring commandLine = L"\"" + std::wstring(szHolder) + L"\" \"" + folder.Wide(name) + L"\" \"" + ready +
                                   L"\" \"" + m_go + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant text.
        EXPECT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi));
        // 12000 turns of 5 ms, so about a minute at the least before the start counts as failed.
        for (int i = 0; i < 60000 / 5 && GetFileAttributesW(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(5);
        EXPECT_NE(GetFileAttributesW(ready.c_str()), INVALID_FILE_ATTRIBUTES) << "the holder did not start";
        DeleteFileW(ready.c_str());
    }
    ~CHolderProcess() { Release(); }
    void Release()
    {
        // No handle means that the start failed or that Release has already run, so the destructor
        // may follow an explicit call.
        if (!m_pi.hProcess)
            return;
        HANDLE hGo = CreateFileW(m_go.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (hGo != INVALID_HANDLE_VALUE)
            CloseHandle(hGo);
        WaitForSingleObject(m_pi.hProcess, 60000);
        // Starts at a value other than 0, so a failed query cannot pass for a clean exit.
        DWORD dwExit = 99;
        GetExitCodeProcess(m_pi.hProcess, &dwExit);
        EXPECT_EQ(dwExit, 0u);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
        m_pi = PROCESS_INFORMATION();
        DeleteFileW(m_go.c_str());
    }

private:
    TzString m_go;
    PROCESS_INFORMATION m_pi = {};
};

// Compresses, then has the holder open the history file before the job
// decides about deleting it.
class CHoldingTranscoder : public CHistoryTranscoder {
public:
    CHoldingTranscoder(const ScratchFolder& folder, const std::string& name) : m_folder(folder), m_name(name) {}
    BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                  TranscodeResult* pResult) override
    {
        const BOOL bOk = CompressHistoryFile(pszSource, pszTarget, pVerdict, pResult);
        // The history file is held from here on, after the compression has read it; the job gets
        // the compression's own result.
        m_holder.reset(new CHolderProcess(m_folder, m_name));
        return bOk;
    }
    std::unique_ptr<CHolderProcess> m_holder;

private:
    // A reference, so the folder must outlive this object. The test declares the folder first for
    // that reason.
    const ScratchFolder& m_folder;
    std::string m_name;
};

TEST(WindowsHistoryTest, AHistoryFileAnotherProgramHoldsOpenIsKeptUntilItIsFree)
{
    const int64_t nNow = TodayNoon();
    ScratchFolder folder;
    const std::string name = HistoryName(1, DaysBefore(nNow, 40)), hsz = name.substr(0, 8) + ".hsz";
    const Bytes data = HistoryContent(name);
    WriteWholeFile(folder / name, data);
    CKeepLines log;
    CHoldingTranscoder holding(folder, name);
    TestJob job(folder.Path(), -1, 30);
    EXPECT_EQ(CompressAgedHistory(job.record, &log, nNow, &holding), HISTORY_JOB_DONE);
    EXPECT_EQ(log.m_lines, std::vector<std::string>({name + " outcome " + std::to_string(HISTORY_FAILED) + " keep " +
                                                     std::to_string(HISTORY_KEEP_IN_USE)}));
    EXPECT_EQ(ReadWholeFile(folder / name), data);
    // The compressed file stays beside the kept original, and the second run starts from both.
    EXPECT_TRUE(FileExistsUtf8(folder / hsz));
    ASSERT_TRUE(holding.m_holder);
    // The holder must have ended before the second run, or that run would find the file in use
    // again.
    holding.m_holder->Release();

    CKeepLines again;
    TestJob next(folder.Path(), -1, 30);
    EXPECT_EQ(CompressAgedHistory(next.record, &again, nNow), HISTORY_JOB_DONE);
    EXPECT_EQ(again.m_lines, std::vector<std::string>({name + " outcome " + std::to_string(HISTORY_DONE) + " keep " +
                                                       std::to_string(HISTORY_KEEP_NONE)}));
    EXPECT_FALSE(FileExistsUtf8(folder / name));
}

} // namespace
