// The tool ended by a signal, or held to a file-size limit, while it
// writes: it removes its own temporary file, leaves nothing under the
// final name, and exits as the shell reports the signal (128 + its
// number), or fails the write with its reason. POSIX only.
#include "ReliabilitySupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Skips the two names the test itself puts in the folder, the input and the captured stderr. An
// empty result therefore means that neither a final file nor a temporary one is left.
std::vector<std::string> Leftovers(const ScratchFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename() != "big" && entry.path().filename() != "stderr")
            names.push_back(entry.path().filename().string());
    return names;
}

bool HasTemporaryFile(const ScratchFolder& folder)
{
    // The suffix is 16 characters long, and a name must be longer than that, so a file named by
    // the bare suffix does not count.
    for (const std::string& name : Leftovers(folder))
        if (name.size() > 16 && name.compare(name.size() - 16, 16, ".tarnzip-partial") == 0)
            return true;
    return false;
}

// Starts "tarnzip compress big" in the folder; nFileLimit > 0 limits the
// size of the files it may write.
pid_t StartTool(const ScratchFolder& folder, rlim_t nFileLimit)
{
    // The child gets a copy of the stdio buffers, so they are emptied before the fork.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (nFileLimit > 0) {
            // Soft and hard limit are equal and both outlast the exec, so the tool cannot raise
            // its limit again unless it is privileged.
            struct rlimit limit = {nFileLimit, nFileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Truncated on each start, so the file holds the messages of the latest run alone.
        const int fdErr = ::open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fdErr, 2);
        const int fdNull = ::open("/dev/null", O_WRONLY);
        dup2(fdNull, 1);
        const std::string big = folder / "big";
        execl(TARNZIP_TOOL_PATH, "tarnzip", "compress", big.c_str(), (char*)nullptr);
        // Reached only when execl fails. _exit keeps the child from running the test program's own
        // exit handlers, and 127 matches none of the codes the tests expect.
        _exit(127);
    }
    return pid;
}

class ToolSignalTest : public ::testing::Test {
protected:
    // 24 MiB, enough work that the tool is still busy when a poll every 2 ms finds its temporary
    // file.
    void SetUp() override { WriteWholeFile(folder / "big", PseudoRandomBytes(24u << 20, 7)); }
    ScratchFolder folder;
};

TEST_F(ToolSignalTest, AnEndingSignalRemovesTheTemporaryFileAndExitsAsTheShellReportsIt)
{
    const struct {
        int nSignal;
        // 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM 15 gives 143, SIGHUP 1
        // gives 129.
        int nExit;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.nSignal));
        const pid_t pid = StartTool(folder, 0);
        ASSERT_GT(pid, 0);
        bool bWriting = false;
        // Waits until the temporary file shows, for 2000 sleeps of 2 ms, or about 4 seconds, at
        // the longest.
        for (int i = 0; i < 2000 && !bWriting; ++i) {
            bWriting = HasTemporaryFile(folder);
            if (!bWriting)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Not an ASSERT: the child must still be signalled and reaped when no temporary file was
        // seen.
        EXPECT_TRUE(bWriting) << "the tool was writing when the signal came";
        kill(pid, c.nSignal);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        // True only if the tool exited by itself; a tool killed by the signal's default action
        // fails here.
        ASSERT_TRUE(WIFEXITED(nStatus)) << "ended by signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        EXPECT_EQ(WEXITSTATUS(nStatus), c.nExit);
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
        // A stale temporary file would make the next case believe its tool is already writing.
        for (const std::string& name : Leftovers(folder))
            std::filesystem::remove(folder / name);
    }
}

TEST_F(ToolSignalTest, AFileSizeLimitFailsTheWriteWithItsReason)
{
    // A limit of 1 MiB against 24 MiB of pseudo-random input, which hardly shrinks, so the output
    // must run into it.
    const pid_t pid = StartTool(folder, 1u << 20);
    ASSERT_GT(pid, 0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "ended by signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 1);
    const Bytes err = ReadWholeFile(folder / "stderr");
    const std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("Couldn't write file!"), std::string::npos) << text;
    // A write past the limit also raises SIGXFSZ, which ends a process by default. EFBIG is seen
    // only where that signal is ignored, blocked or handled.
    EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
}

} // namespace
