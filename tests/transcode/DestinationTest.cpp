// Where a transcoding writes: a temporary file of its own beside the
// destination, never a file that is there already, never the source, and
// never anything but a regular file under the final name.
#include "DestinationSupport.h"

#include "platform/FaultInjection.h"
#include "platform/WinThread.h"

#include <cerrno>
#include <filesystem>

namespace {

// Each test lays out files in a fresh scratch folder, runs real transcodings there and then checks
// the bytes under every name involved, not just the returned result. Packed output is judged by
// expanding it again through ExpandedCopy, which is itself a transcoding: it takes temporary names
// and would meet an armed fault like any other.
class DestinationTest : public ::testing::Test {
protected:
    BOOL Transcode(const std::string& src, const std::string& dst, int nType, TranscodeResult* pResult = nullptr)
    {
        return TranscodeFileEx(folder.Wide(src).c_str(), folder.Wide(dst).c_str(), nType, pResult);
    }
    ScratchFolder folder;
};

// One thread's orders and its tally. Each thread has its own Writer and the test reads the tally
// only after the thread has ended, so no lock is needed.
struct Writer {
    const ScratchFolder* pFolder;
    std::string source;
    int nRounds;
    int nFailed = 0;
    std::string failures;
};

// Failures are counted and noted as "failure/OS error" pairs rather than asserted here, so one
// failed round does not stop the later ones and the test can print them all together.
UINT WriteRepeatedly(LPVOID pParam)
{
    Writer& w = *static_cast<Writer*>(pParam);
    for (int i = 0; i < w.nRounds; ++i) {
        TranscodeResult result;
        if (!TranscodeFileEx(w.pFolder->Wide(w.source).c_str(), w.pFolder->Wide("dst").c_str(), COMPRESS_LZW,
                             &result)) {
            ++w.nFailed;
            w.failures += std::to_string(result.nFailure) + "/" + std::to_string(result.lOsError) + " ";
        }
    }
    return 0;
}

TEST_F(DestinationTest, WritersOfOneDestinationAtOnceEachLeaveItWhole)
{
    // Two sources, as one source is open to one reader at a time on Windows.
    const Bytes a = RepetitiveText(300000), b = PseudoRandomBytes(200000, 3);
    WriteWholeFile(folder / "a", a);
    WriteWholeFile(folder / "b", b);
    Writer writers[] = {{&folder, "a", 12, 0, ""}, {&folder, "b", 12, 0, ""}};
    std::vector<CWinThread*> threads;
    for (Writer& w : writers) {
        // Created suspended so that m_bAutoDelete is cleared before the thread can run. Otherwise
        // the object could delete itself at the thread's end, and HasEnded would read freed
        // memory.
        CWinThread* pThread = AfxBeginThread(WriteRepeatedly, &w, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(pThread, nullptr);
        pThread->m_bAutoDelete = FALSE;
        threads.push_back(pThread);
    }
    // Resumed only when both threads exist, so that their rounds overlap as far as possible.
    for (CWinThread* pThread : threads)
        pThread->ResumeThread();
    for (CWinThread* pThread : threads) {
        // The threads use writers and folder, which live on this stack, so the test must not go on
        // to its end before both have finished.
        while (!pThread->HasEnded())
            TzSleep(5);
        AfxReleaseThreadObject(pThread);
    }
    for (const Writer& w : writers)
        EXPECT_EQ(w.nFailed, 0) << w.source << ": " << w.failures;
    // Which thread moves its file last is left open, so either content is right; a mixture or a
    // cut file equals neither.
    const Bytes back = ExpandedCopy(folder, "dst");
    EXPECT_TRUE(back == a || back == b) << "the last move left a whole file";
    EXPECT_TRUE(TemporaryFiles(folder).empty());
}

TEST_F(DestinationTest, FilesAtTheTemporaryNamesAreNeitherOpenedNorReplaced)
{
    const Bytes data = RepetitiveText(5000), victim = BytesOf("someone else's file");
    WriteWholeFile(folder / "src", data);
    // A file at the older fixed name, then at each name the writer may try.
    WriteWholeFile(folder / "dst.tarnzip-partial", victim);
    ASSERT_TRUE(Transcode("src", "dst", COMPRESS_LZW));
    EXPECT_EQ(ReadWholeFile(folder / "dst.tarnzip-partial"), victim);
    EXPECT_EQ(ExpandedCopy(folder, "dst"), data);

    std::filesystem::remove(folder / "dst");
    // Asked for after the last transcoding and right before the next one: any transcoding in
    // between would take names, and the blocked ones would no longer be those the writer tries.
    const std::vector<std::string> names = NextTemporaryNames(folder, "dst", 16);
    for (const std::string& name : names)
        WriteWholeFile(folder / name, victim);
    TranscodeResult result;
    // All 16 names are occupied, so the writer has to give up; if it went on to a seventeenth,
    // this would succeed.
    EXPECT_FALSE(Transcode("src", "dst", COMPRESS_LZW, &result));
    EXPECT_EQ(result.nFailure, TRANSCODE_OPEN_TARGET);
    for (const std::string& name : names)
        EXPECT_EQ(ReadWholeFile(folder / name), victim) << name;
    // The earlier result was removed above, so a file here could only come from the refused run.
    EXPECT_FALSE(FileExistsUtf8(folder / "dst"));
}

TEST_F(DestinationTest, ASourceNamedLikeATemporaryFileIsNeverTouched)
{
    const Bytes data = RepetitiveText(70000);
    struct Case {
        const char* name;
        std::string source; // empty: the name the writer tries first
        long nRenameFault;  // 0: none
    } cases[] = {
        {"older temporary name", "x.tarnzip-partial", 0},
        {"older temporary name, failing", "x.tarnzip-partial", EACCES},
        {"the writer's next name", "", 0},
        {"the writer's next name, failing", "", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "x");
        // Worked out inside the loop, since the earlier cases' transcodings have moved the count
        // on. If asking takes number 5, the source is named with 6, the very name the writer tries
        // first.
        const std::string source = c.source.empty() ? NextTemporaryNames(folder, "x", 1)[0] : c.source;
        WriteWholeFile(folder / source, data);
        if (c.nRenameFault)
            TzArmFault(TZ_FAULT_RENAME, 1, c.nRenameFault);
        const BOOL bOk = Transcode(source, "x", COMPRESS_LZW);
        if (c.nRenameFault) {
            EXPECT_EQ(TzFaultsFired(), 1) << "no rename was refused";
        }
        // Disarmed before the next case, which needs its own renames to work.
        TzDisarmFault();
        // With EACCES the right side is false, so a failed transcoding is expected; with 0 it is
        // true.
        EXPECT_EQ(bOk, !c.nRenameFault);
        // This matters most after a refused rename, when the writer clears up its temporary file:
        // the source carries the same kind of name and must survive.
        EXPECT_EQ(ReadWholeFile(folder / source), data);
        if (bOk) {
            EXPECT_EQ(ExpandedCopy(folder, "x"), data);
        }
        std::filesystem::remove(folder / source);
    }
}

TEST_F(DestinationTest, AFolderAtTheDestinationIsRefusedAndStays)
{
    WriteWholeFile(folder / "src", BytesOf("data"));
    std::filesystem::create_directory(folder / "dst");
    // Packing and plain copying are both tried, as the refusal must not depend on the output type.
    for (int nType : {COMPRESS_LZW, COMPRESS_NONE}) {
        TranscodeResult result;
        EXPECT_FALSE(Transcode("src", "dst", nType, &result));
        EXPECT_EQ(result.nFailure, TRANSCODE_OPEN_TARGET);
        EXPECT_EQ(result.lOsError, TZ_ERROR_NOT_A_FILE);
        EXPECT_EQ(TzOsErrorText(result.lOsError), "not a regular file");
        EXPECT_TRUE(std::filesystem::is_directory(folder / "dst"));
        EXPECT_TRUE(TemporaryFiles(folder).empty());
    }
}

TEST_F(DestinationTest, TheDestinationTakesTheSourcesModificationTime)
{
    const Bytes data = RepetitiveText(9000);
    WriteWholeFile(folder / "src", data);
    // 400 days back, so that a destination merely stamped with the time of writing cannot match.
    const auto then = std::filesystem::last_write_time(folder / "src") - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(folder / "src", then);
    ASSERT_TRUE(Transcode("src", "packed", COMPRESS_LZW));
    EXPECT_EQ(std::filesystem::last_write_time(folder / "packed"), then);
    // Expansion takes the container's time.
    ASSERT_TRUE(Transcode("packed", "back", COMPRESS_NONE));
    EXPECT_EQ(std::filesystem::last_write_time(folder / "back"), then);
}

} // namespace
