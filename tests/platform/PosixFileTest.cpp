// The POSIX backend's files: only regular files open, and opening never
// waits, whatever sits under the name.
#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks that CFile::Open refuses pipes and devices without blocking, and that exclusive creation
// neither follows links nor grants access to others. The first test opens each path on a second
// thread and watches a flag, so an open that hangs is reported instead of hanging the run. The
// second puts symbolic links under the wanted names, then looks at the mode of a newly created
// file and at what TzGetFileInfo says about a link and its target.
TEST(PosixFileTest, ANamedPipeOrADeviceDoesNotOpenAndOpeningDoesNotWait)
{
    ScratchFolder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0666), 0);
    struct Case {
        std::string path;
        UINT nFlags;
    } cases[] = {{folder / "pipe", CFile::modeRead},
                 {folder / "pipe", CFile::modeWrite},
                 {"/dev/null", CFile::modeRead}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.nFlags == CFile::modeRead ? " (read)" : " (write)"));
        // Only this flag is shared while the opener runs. The result and the error are plain
        // variables and are read after join, which orders the accesses.
        std::atomic<bool> bDone {false};
        BOOL bOpened = TRUE;
        CFileException error;
        std::thread opener([&] {
            CFile file;
            bOpened = file.Open(TzFromUtf8(c.path).c_str(), c.nFlags, &error);
            bDone = true;
        });
        // Waits at most about two seconds: 200 rounds of 10 ms.
        for (int i = 0; i < 200 && !bDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken once, because the flag turns true later when a stuck opener is released below.
        const bool bWaited = !bDone;
        if (bWaited) {
            // Let the opener go: the other end of the pipe appears.
            int fd = ::open(c.path.c_str(), (c.nFlags == CFile::modeRead ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
            // The descriptor is closed only after the join, so the other end stays present until
            // the blocked open has returned.
            opener.join();
            if (fd >= 0)
                ::close(fd);
        } else {
            opener.join();
        }
        EXPECT_FALSE(bWaited) << "the open waited for the other end";
        EXPECT_FALSE(bOpened);
        EXPECT_NE(error.m_lOsError, 0);
    }
    // A regular file still opens, and reads as it should.
    WriteWholeFile(folder / "file", BytesOf("abc"));
    CFile file;
    ASSERT_TRUE(file.Open(folder.Wide("file").c_str(), CFile::modeRead));
    BYTE buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    file.Close();
}

TEST(PosixFileTest, ExclusiveCreationNeverGoesThroughALinkAndIsPrivate)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "victim", BytesOf("victim"));
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "link").c_str()), 0);
    // This link's target doesn't exist, so a creation that followed it would succeed and make
    // "nowhere"; the check below would find it.
    ASSERT_EQ(::symlink((folder / "nowhere").c_str(), (folder / "dangling").c_str()), 0);
    const UINT nNew = CFile::modeCreate | CFile::modeNoReplace | CFile::modeWrite;
    for (const char* name : {"link", "dangling"}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(folder.Wide(name).c_str(), nNew, &error)) << name;
        EXPECT_TRUE(TzIsExistsError(error.m_lOsError)) << name << " " << error.m_lOsError;
    }
    EXPECT_EQ(ReadWholeFile(folder / "victim"), BytesOf("victim"));
    EXPECT_FALSE(FileExistsUtf8(folder / "nowhere"));

    // With a mask of 0 no permission bits are filtered out, so 0600 has to come from the open
    // itself. The mask belongs to the whole process and is restored right after; the open is
    // checked with EXPECT so that a failure can't skip that.
    const mode_t nOldMask = ::umask(0);
    CFile file;
    EXPECT_TRUE(file.Open(folder.Wide("new").c_str(), nNew));
    ::umask(nOldMask);
    struct stat st;
    ASSERT_EQ(::stat((folder / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner only, whatever the mask";
    TzFileInfo info;
    // Without following, the link itself is described; with following, the regular file behind it.
    ASSERT_TRUE(TzGetFileInfo(folder.Wide("link").c_str(), &info, FALSE));
    EXPECT_EQ(info.nKind, (UINT)TZ_FILE_LINK);
    ASSERT_TRUE(TzGetFileInfo(folder.Wide("link").c_str(), &info, TRUE));
    EXPECT_EQ(info.nKind, (UINT)TZ_FILE_REGULAR);
}

} // namespace
