// The Win32 backend of the platform layer: what it promises beyond the
// POSIX one (exclusive opens, the system's error numbers, message boxes
// that tests can divert, threads ended from outside).
#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PendingFile.h"
#include "platform/WinThread.h"
#include "platform/win32/CommandLine.h"
#include "transcode/Transcode.h"

#include <atomic>
#include <filesystem>

namespace {

// Exercises the Win32 side of the file, command line, message and thread code against the real
// system, using real files, handles and threads. Each fixture test builds its files in the
// fixture's scratch folder, provokes one situation and checks both the result and the system error
// number that comes with it. The thread tests share a probe object with their worker, which they
// start suspended so that everything is set up before it runs. The last two tests leave the
// fixture aside and check how the scratch folder picks its name and cleans up.
class Win32BackendTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture object for each test, so no test sees files another one
    // made.
    ScratchFolder folder;
};

TEST_F(Win32BackendTest, OpensAreExclusiveAndFoldersNeverOpen)
{
    const TzString path = folder.Wide("file");
    CFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // The last mode would empty the file if it got through; the writer's hold must stop it just as
    // it stops a plain read.
    for (UINT nFlags : {(UINT)CFile::modeRead, (UINT)CFile::modeWrite, (UINT)(CFile::modeCreate | CFile::modeWrite)}) {
        CFile other;
        CFileException error;
        EXPECT_FALSE(other.Open(path.c_str(), nFlags, &error)) << nFlags;
        EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION) << nFlags;
        EXPECT_EQ(error.m_cause, CFileException::accessDenied) << nFlags;
    }
    writer.Close();
    CFile reader;
    EXPECT_TRUE(reader.Open(path.c_str(), CFile::modeRead)) << "closed files open again";

    const TzString sub = folder.Wide("sub");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    for (UINT nFlags : {(UINT)CFile::modeRead, (UINT)CFile::modeWrite, (UINT)(CFile::modeCreate | CFile::modeWrite)}) {
        CFile dir;
        CFileException error;
        EXPECT_FALSE(dir.Open(sub.c_str(), nFlags, &error)) << nFlags;
        // Only some error number is demanded here, not a particular one.
        EXPECT_NE(error.m_lOsError, 0) << nFlags;
    }
    // The create mode was tried on the folder too, and must not have put a file in its place.
    EXPECT_TRUE(TzIsDirectory(sub.c_str()));
}

TEST_F(Win32BackendTest, FailuresCarryTheSystemsErrorNumber)
{
    // The two cases differ in what is absent: the last name inside an existing folder, or the
    // folder itself. The system number and the portable cause must both tell them apart.
    struct Case {
        std::string name;
        long lError;
        int nCause;
    } cases[] = {
        {"missing", ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {"no-such-folder/file", ERROR_PATH_NOT_FOUND, CFileException::badPath},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(folder.Wide(c.name).c_str(), CFile::modeRead, &error)) << c.name;
        EXPECT_EQ(error.m_lOsError, c.lError) << c.name;
        EXPECT_EQ(error.m_cause, c.nCause) << c.name;
        EXPECT_FALSE(error.OsErrorText().empty()) << c.name;
    }

    WriteWholeFile(folder / "data", BytesOf("0123456789"));
    CFile writeOnly;
    ASSERT_TRUE(writeOnly.Open(folder.Wide("data").c_str(), CFile::modeWrite));
    BYTE buffer[4];
    try {
        writeOnly.Read(buffer, sizeof buffer);
        ADD_FAILURE() << "reading a write-only file succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, ERROR_ACCESS_DENIED);
        EXPECT_EQ(TzToUtf8(e.m_strFileName), folder / "data");
    }
    // Opens are exclusive, so the read-only open below would fail while this handle lives.
    writeOnly.Close();

    CFile readOnly;
    ASSERT_TRUE(readOnly.Open(folder.Wide("data").c_str(), CFile::modeRead));
    EXPECT_THROW(readOnly.Write(buffer, sizeof buffer), CFileException);
    EXPECT_EQ(readOnly.GetLength(), 10u);
    // Three bytes before the end of ten is position 7. The next read asks for 4 bytes and gets the
    // 3 that are left; the one after it returns 0, which is how the end shows, without an
    // exception.
    EXPECT_EQ(readOnly.Seek(-3, CFile::end), 7u);
    EXPECT_EQ(readOnly.Read(buffer, sizeof buffer), 3u) << "short only at the end";
    EXPECT_EQ(readOnly.Read(buffer, sizeof buffer), 0u);
}

TEST_F(Win32BackendTest, IdentityIsTheVolumeAndTheFileIndex)
{
    WriteWholeFile(folder / "a", BytesOf("a"));
    // The same byte as in "a", so that equal content cannot pass for equal identity.
    WriteWholeFile(folder / "b", BytesOf("a"));
    ASSERT_TRUE(CreateHardLinkW(folder.Wide("c").c_str(), folder.Wide("a").c_str(), nullptr));
    TzFileInfo a, b, c;
    ASSERT_TRUE(TzGetFileInfo(folder.Wide("a").c_str(), &a, FALSE));
    ASSERT_TRUE(TzGetFileInfo(folder.Wide("b").c_str(), &b, FALSE));
    ASSERT_TRUE(TzGetFileInfo(folder.Wide("c").c_str(), &c, FALSE));
    EXPECT_TRUE(TzSameFile(a, c)) << "two names of one file";
    EXPECT_FALSE(TzSameFile(a, b));
    // Looked at while another handle holds the file exclusively.
    CFile held;
    // Opened without modeCreate, which would empty the file and so change the state compared
    // below.
    ASSERT_TRUE(held.Open(folder.Wide("a").c_str(), CFile::modeWrite));
    TzFileInfo busy;
    EXPECT_TRUE(TzGetFileInfo(folder.Wide("a").c_str(), &busy, FALSE));
    EXPECT_TRUE(TzSameFileState(busy, a));
}

TEST_F(Win32BackendTest, TheNullDeviceIsNeverADestination)
{
    WriteWholeFile(folder / "src", BytesOf("data"));
    TzFileInfo info;
    ASSERT_TRUE(TzGetFileInfo(TZTEXT("NUL"), &info, FALSE));
    // Asking about the device succeeds and reports it as something other than a file; the refusal
    // comes from the transcoder, when it opens its target.
    EXPECT_EQ(info.nKind, (UINT)TZ_FILE_OTHER);
    TranscodeResult result;
    EXPECT_FALSE(TranscodeFileEx(folder.Wide("src").c_str(), TZTEXT("NUL"), 2, &result));
    EXPECT_EQ(result.nFailure, TRANSCODE_OPEN_TARGET);
    EXPECT_EQ(result.lOsError, TZ_ERROR_NOT_A_FILE);
}

TEST_F(Win32BackendTest, ReplaceFileReplacesAnExistingTarget)
{
    WriteWholeFile(folder / "new", BytesOf("new"));
    WriteWholeFile(folder / "old", BytesOf("old content"));
    ASSERT_TRUE(TzReplaceFile(folder.Wide("new").c_str(), folder.Wide("old").c_str()));
    EXPECT_EQ(ReadWholeFile(folder / "old"), BytesOf("new"));
    EXPECT_FALSE(TzPathExists(folder.Wide("new").c_str()));
    EXPECT_FALSE(TzDeleteFile(folder.Wide("new").c_str()));
    // This number belongs to the failed delete just above, so no other file call may come between
    // them.
    EXPECT_EQ(TzLastOsError(), (long)ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(TzDeleteFile(folder.Wide("old").c_str()));
}

TEST_F(Win32BackendTest, ATemporaryFileIsRemovedWhileItIsWritten)
{
    // A console break runs on a thread of its own while the writer holds
    // the file; others still may neither read nor write it.
    const TzString path = folder.Wide("partial \u00e4");
    CFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeCreate | CFile::modeNoReplace | CFile::modeWrite));
    writer.Write("data", 4);
    CFile other;
    CFileException error;
    EXPECT_FALSE(other.Open(path.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION);
    const int nSlot = TzNotePendingFile(path.c_str());
    // Called directly, in place of the console break. The writer's handle is still open here, so
    // the removal must work despite the sharing violation that other opens meet.
    TzRemovePendingFiles();
    TzForgetPendingFile(nSlot);
    // Windows can keep a deleted file's name until its last handle closes, so the name is checked
    // only after this.
    writer.Close();
    EXPECT_FALSE(TzPathExists(path.c_str()));
}

TEST_F(Win32BackendTest, CommandLinesSplitAsTheRuntimeSplitsThem)
{
    struct Arg {
        const wchar_t* pszText;
        bool bPattern;
    };
    // The program name is dropped; it ends at the first blank outside quotes. A pattern has an
    // unquoted wildcard in its last path part: Z:\p*\a.log is plain, and so is *"?", where one
    // wildcard is quoted. Before a quote, backslashes halve: two give one and the quote still
    // groups, three give one and a literal quote. A doubled quote inside quotes yields one quote,
    // and "" alone is an empty argument.
    const struct {
        const wchar_t* pszLine;
        std::vector<Arg> args;
    } cases[] = {
        {L"tarnzip.exe compress *.log", {{L"compress", false}, {L"*.log", true}}},
        {L"\"C:\\Program Files\\tarnzip.exe\" list \"a b.tz\"", {{L"list", false}, {L"a b.tz", false}}},
        {L"\"C:\\Program Files\"\\tarnzip.exe *.tz", {{L"*.tz", true}}},
        {L"x \"*.log\" \"Z:\\plant hist\"\\*.log Z:\\p*\\a.log",
         {{L"*.log", false}, {L"Z:\\plant hist\\*.log", true}, {L"Z:\\p*\\a.log", false}}},
        {L"x \"a\"*.l?g *\"?\" C:*.hst", {{L"a*.l?g", true}, {L"*?", false}, {L"C:*.hst", true}}},
        // Backslashes count only before a quote.
        {L"x a\\\\b \\\"q \\\\\"c d\" e\\\\\\\"f",
         {{L"a\\\\b", false}, {L"\"q", false}, {L"\\c d", false}, {L"e\\\"f", false}}},
        {L"x \"say \"\"hi\"\"\"  \t \"\"", {{L"say \"hi\"", false}, {L"", false}}},
    };
    for (const auto& c : cases) {
        const std::vector<TzTypedArgument> args = TzSplitCommandLine(c.pszLine);
        // Ends the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(args.size(), c.args.size()) << TzToUtf8(c.pszLine);
        for (size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(args[i].strText, c.args[i].pszText) << TzToUtf8(c.pszLine) << " #" << i;
            EXPECT_EQ(args[i].bPattern, c.args[i].bPattern) << TzToUtf8(c.pszLine) << " #" << i;
        }
    }
}

TEST_F(Win32BackendTest, PatternsMatchLongNamesWithoutRegardToCase)
{
    // A pattern must cover the whole name: a*b*c takes abxbc with the second star as "xb", but not
    // abxcb, where a "b" follows the "c". A final .* also accepts a name without a dot, so data.*
    // matches "data". Case is ignored beyond ASCII too, as the umlaut and omega rows show.
    const struct {
        const wchar_t* pszPattern;
        const wchar_t* pszName;
        bool bMatch;
    } cases[] = {
        {L"*.log", L"a b.log", true},      {L"*.log", L"A.LOG", true},
        {L"*.log", L"x.logx", false},      {L"*.hst", L"x.hstx", false},
        {L"?.log", L"ab.log", false},      {L"a*b*c", L"abxbc", true},
        {L"a*b*c", L"abxcb", false},       {L"*", L"", true},
        {L"\u00e4*", L"\u00c4rger", true}, {L"*\u03c9", L"\u03a9\u03a9", true},
        {L"*.*", L"README", true},         {L"*.*", L"a.b", true},
        {L"data.*", L"data", true},        {L"data.*", L"data.x.y", true},
        {L"data.*", L"dat.a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TzMatchesPattern(c.pszPattern, c.pszName), c.bMatch)
            << TzToUtf8(c.pszPattern) << " ~ " << TzToUtf8(c.pszName);
}

TEST_F(Win32BackendTest, MessagesGoToTheLogWhenItIsSetAndToASinkFirst)
{
    const std::string log = folder / "messages.log";
    SetEnvironmentVariableW(L"TARNZIP_MESSAGE_LOG", TzFromUtf8(log).c_str());
    EXPECT_EQ(AfxMessageBox(L"Couldn't open file!", MB_OK, 0), IDOK);
    EXPECT_EQ(AfxMessageBox(L"\u00dcbersicht \u03a9", MB_OK, 0), IDOK);
    {
        MessageCapture capture;
        AfxMessageBox(L"to the sink", MB_OK, 0);
        // The sink keeps the message to itself: the log read at the end holds just the two earlier
        // ones.
        EXPECT_EQ(capture.Messages(), std::vector<std::string>({"to the sink"}));
    }
    // The variable belongs to the whole process, so leaving it set would divert messages in later
    // tests.
    SetEnvironmentVariableW(L"TARNZIP_MESSAGE_LOG", nullptr);
    // Each message is one UTF-8 line. The literal is split after \x9c because the "be" of the next
    // word are hex digits and would be taken into the escape.
    EXPECT_EQ(ReadWholeFile(log), BytesOf("Couldn't open file!\n\xc3\x9c"
                                          "bersicht \xce\xa9\n"));
}

// Shared by a test and its worker. The flags and the counter are atomic because both threads touch
// them while running; path is not, so it must be set before the worker is resumed.
struct ThreadProbe {
    std::atomic<int> nRuns {0};
    std::atomic<bool> bStop {false};
    std::wstring path;
    std::atomic<bool> bWriting {false};
};

UINT CountRun(LPVOID pParam)
{
    ++static_cast<ThreadProbe*>(pParam)->nRuns;
    return 0;
}

TEST_F(Win32BackendTest, ThreadsRunOnlyOnceResumed)
{
    ThreadProbe probe;
    CWinThread* pThread = AfxBeginThread(CountRun, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // Set while the thread is still suspended: otherwise the object could delete itself when the
    // thread ends, and the calls below would use freed memory.
    pThread->m_bAutoDelete = FALSE;
    // Gives a thread that wrongly started at once time to show up in the counter.
    Sleep(50);
    EXPECT_EQ(probe.nRuns, 0);
    // Both calls return the count before the change: suspending goes from 1 to 2, the first resume
    // from 2 to 1, and the second from 1 to 0, which lets the thread run.
    EXPECT_EQ(pThread->SuspendThread(), 1u) << "created with one suspension";
    EXPECT_EQ(pThread->ResumeThread(), 2u);
    EXPECT_EQ(pThread->ResumeThread(), 1u);
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(probe.nRuns, 1);
    EXPECT_TRUE(pThread->HasEnded());
    EXPECT_EQ(pThread->SuspendThread(), (DWORD)-1) << "an ended thread cannot be suspended";
    // With automatic deletion off, the test has to release the object itself.
    AfxReleaseThreadObject(pThread);
}

UINT WriteForever(LPVOID pParam)
{
    auto* pProbe = static_cast<ThreadProbe*>(pParam);
    CFile file;
    if (!file.Open(pProbe->path.c_str(), CFile::modeCreate | CFile::modeWrite))
        return 1;
    BYTE block[4096] = {};
    // Set only once the file is open, so whoever sees it true knows the file is held.
    pProbe->bWriting = true;
    while (!pProbe->bStop) {
        file.Write(block, sizeof block);
        // Going back to the start keeps the file at 4096 bytes however long the loop runs.
        file.Seek(0, CFile::begin);
    }
    return 0;
}

TEST_F(Win32BackendTest, TerminatingAThreadEndsItAtAFileOperationAndClosesItsFiles)
{
    ThreadProbe probe;
    probe.path = folder.Wide("locked");
    CWinThread* pThread = AfxBeginThread(WriteForever, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    // Without this wait the thread might be ended before it had opened the file, and the test
    // would prove nothing.
    while (!probe.bWriting)
        Sleep(1);
    CFile other;
    EXPECT_FALSE(other.Open(probe.path.c_str(), CFile::modeRead)) << "held by the writer";

    const ULONGLONG nStart = GetTickCount64();
    ASSERT_TRUE(AfxTerminateThread(pThread, 0));
    EXPECT_LT(GetTickCount64() - nStart, 2000u) << "stopped at its next write, not by the time limit";
    // Opens are exclusive, so success shows that the writer's handle is gone. Windows itself
    // leaves a terminated thread's handles open until the process ends, so closing them is the
    // work of AfxTerminateThread.
    EXPECT_TRUE(other.Open(probe.path.c_str(), CFile::modeRead)) << "the ended thread's file was closed";
}

// Process numbers come again under Wine, and a killed run leaves its scratch
// folders behind: the name the next folder would have, taken by such a run,
// is passed over.
TEST(ScratchFolderTest, AFolderLeftByAnEarlierRunIsNeverTaken)
{
    std::string left;
    {
        ScratchFolder first;
        const size_t nDash = first.Path().rfind('-');
        // The folder name ends in a dash and a number; a first folder ending in -7 predicts -8 for
        // the next. Searching from the right skips dashes earlier in the path.
        left = first.Path().substr(0, nDash + 1) + std::to_string(std::stoi(first.Path().substr(nDash + 1)) + 1);
    }
    std::filesystem::create_directory(left);
    WriteWholeFile(left + "/stray", BytesOf("an earlier run's"));
    {
        ScratchFolder second;
        EXPECT_NE(second.Path(), left);
        EXPECT_TRUE(std::filesystem::is_empty(second.Path()));
    }
    EXPECT_TRUE(FileExistsUtf8(left + "/stray")) << "the earlier run's folder is left alone";
    // No ScratchFolder object owns this folder, so the test removes it by hand.
    std::filesystem::remove_all(left);
}

// Folders deeper than the old path limit go with the scratch folder; one that
// stayed would be met again by a later run.
TEST(ScratchFolderTest, FoldersBeyondThePathLimitGoWithIt)
{
    std::string path;
    {
        ScratchFolder folder;
        path = folder.Path();
        std::string deep = path;
        // Each level adds 201 characters, 603 in all, well past the classic limit of 260, while
        // each single name stays within the 255 a file system allows. The levels are made one at a
        // time because create_directory does not create missing parents.
        for (int i = 0; i < 3; ++i) {
            deep += "/" + std::string(200, 'd');
            std::filesystem::create_directory(deep);
        }
        WriteWholeFile(deep + "/file", BytesOf("deep"));
        ASSERT_TRUE(FileExistsUtf8(deep + "/file"));
    }
    // Checked after the inner block, when the folder object's destructor has run.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
