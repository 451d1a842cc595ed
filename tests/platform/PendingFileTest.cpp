// Files noted for removal on a signal: a signal that comes while a file is
// being created and noted is taken only once it is noted, so the file never
// stays behind.
#include "TestSupport.h"

#include "platform/PendingFile.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PendingFileTest, ASignalDuringTheCreationRemovesTheFileOnceItIsNoted)
{
    ScratchFolder folder;
    const std::string path = folder / "file.tarnzip-partial";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TzRemovePendingFilesOnSignals();
        {
            CPendingFileCreation creating;
            // The signal comes after the file exists and before it is noted.
            const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            raise(SIGTERM);
            TzNotePendingFile(TzFromUtf8(path).c_str());
            ::close(fd);
        }
        _exit(0); // not reached: the signal ends the process above
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 143);
    EXPECT_FALSE(FileExistsUtf8(path));
}

} // namespace
