// The destination rules where POSIX has more to say: links at every name
// the writer may use, devices and pipes under the final name, and the
// source's permission bits, owner and group.
#include "DestinationSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class PosixDestinationTest : public ::testing::Test {
protected:
    BOOL Transcode(const std::string& src, const std::string& dst, int nType, TranscodeResult* pResult = nullptr)
    {
        return TranscodeFileEx(folder.Wide(src).c_str(), folder.Wide(dst).c_str(), nType, pResult);
    }
    // Describes the name itself and does not follow a link, which is how the tests tell a link
    // from its target. On failure the test is marked failed and the result is all zeros.
    struct stat Lstat(const std::string& name)
    {
        struct stat st = {};
        EXPECT_EQ(::lstat((folder / name).c_str(), &st), 0) << name;
        return st;
    }
    ScratchFolder folder;
};

TEST_F(PosixDestinationTest, LinksAtEveryNameTheWriterMayUseAreNeverFollowed)
{
    const Bytes data = RepetitiveText(5000), victim = BytesOf("the victim");
    WriteWholeFile(folder / "src", data);
    WriteWholeFile(folder / "victim", victim);
    const std::string target = folder / "victim";
    // The final name: replaced as a link, as a rename does.
    ASSERT_EQ(::symlink(target.c_str(), (folder / "dst").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (folder / "dst.tarnzip-partial").c_str()), 0);
    ASSERT_TRUE(Transcode("src", "dst", COMPRESS_LZW));
    // The link is gone and a regular file stands in its place. A writer that opened the name would
    // have written through the link into the victim.
    EXPECT_TRUE(S_ISREG(Lstat("dst").st_mode));
    EXPECT_EQ(ExpandedCopy(folder, "dst"), data);
    EXPECT_EQ(ReadWholeFile(folder / "victim"), victim);

    // Every temporary name taken by a link, one dangling: nothing is
    // created through them.
    std::filesystem::remove(folder / "dst");
    // The names hold only if the very next name taken is the writer's, so nothing may be
    // transcoded before the call below.
    const std::vector<std::string> names = NextTemporaryNames(folder, "dst", 16);
    for (size_t i = 0; i < names.size(); ++i) {
        // The first link points at nothing. An open with O_CREAT but without O_EXCL would create
        // its target, which the check for "nowhere" would show; the other links would expose the
        // victim.
        const std::string to = i == 0 ? folder / "nowhere" : target;
        ASSERT_EQ(::symlink(to.c_str(), (folder / names[i]).c_str()), 0);
    }
    TranscodeResult result;
    EXPECT_FALSE(Transcode("src", "dst", COMPRESS_LZW, &result));
    EXPECT_EQ(result.nFailure, TRANSCODE_OPEN_TARGET);
    EXPECT_EQ(ReadWholeFile(folder / "victim"), victim);
    EXPECT_FALSE(FileExistsUtf8(folder / "nowhere"));
    // The links must also survive the failure, as they are not the writer's to clean up.
    for (const std::string& name : names)
        EXPECT_TRUE(S_ISLNK(Lstat(name).st_mode)) << name;
}

TEST_F(PosixDestinationTest, DevicesAndPipesUnderTheFinalNameAreRefusedAndStay)
{
    WriteWholeFile(folder / "src", BytesOf("data"));
    // Opening a pipe for writing normally blocks until a reader comes, so a writer that opened it
    // would hang this test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    std::vector<std::string> names = {"pipe"};
    // A null device of our own: the real one is never put at risk.
    if (::mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        names.push_back("null");
    for (const std::string& name : names) {
        for (int nType : {COMPRESS_LZW, COMPRESS_NONE}) {
            SCOPED_TRACE(name + " type " + std::to_string(nType));
            // Taken before each attempt: the same inode and mode afterwards show that the entry
            // was neither replaced nor altered.
            const struct stat before = Lstat(name);
            TranscodeResult result;
            EXPECT_FALSE(Transcode("src", name, nType, &result));
            EXPECT_EQ(result.nFailure, TRANSCODE_OPEN_TARGET);
            EXPECT_EQ(result.lOsError, TZ_ERROR_NOT_A_FILE);
            const struct stat after = Lstat(name);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
    EXPECT_TRUE(TemporaryFiles(folder).empty());
}

TEST_F(PosixDestinationTest, TheDestinationTakesTheSourcesPermissionsAndOwner)
{
    // Giving a file to another user takes privilege, so cases with a foreign owner run only as
    // root.
    const bool bRoot = ::geteuid() == 0;
    struct Case {
        mode_t nMode;
        uid_t nOwner; // -1: the process's own
        gid_t nGroup;
    } cases[] = {
        {0600, (uid_t)-1, (gid_t)-1}, {0640, (uid_t)-1, (gid_t)-1}, {0604, (uid_t)-1, (gid_t)-1},
        {0755, (uid_t)-1, (gid_t)-1}, {0600, 4321, 4322},           {0644, 4321, (gid_t)-1},
    };
    for (const Case& c : cases) {
        // Skipped without a message; a run as an ordinary user covers the four cases that keep the
        // owner.
        if (c.nOwner != (uid_t)-1 && !bRoot)
            continue;
        // The mode is printed in decimal, so 0640 shows as 416.
        SCOPED_TRACE(std::to_string(c.nMode) + " owner " + std::to_string((int)c.nOwner));
        WriteWholeFile(folder / "src", RepetitiveText(4000));
        // An id of -1 leaves that owner or group as it is, so the call also succeeds for an
        // ordinary user in the cases that are not skipped.
        ASSERT_EQ(::chown((folder / "src").c_str(), c.nOwner, c.nGroup), 0);
        ASSERT_EQ(::chmod((folder / "src").c_str(), c.nMode), 0);
        // The real ids are read back, because -1 in the table is no id to compare with.
        const struct stat src = Lstat("src");
        ASSERT_TRUE(Transcode("src", "packed", COMPRESS_LZW));
        // The second step takes its attributes from the packed file, so a loss in the first step
        // shows in both.
        ASSERT_TRUE(Transcode("packed", "back", COMPRESS_NONE));
        for (const char* name : {"packed", "back"}) {
            const struct stat st = Lstat(name);
            // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
            EXPECT_EQ(st.st_mode & 07777, c.nMode) << name;
            EXPECT_EQ(st.st_uid, src.st_uid) << name;
            EXPECT_EQ(st.st_gid, src.st_gid) << name;
        }
        // Removed so that the next case cannot inherit the mode or owner of files left by this
        // one.
        for (const char* name : {"src", "packed", "back"})
            std::filesystem::remove(folder / name);
    }
}

} // namespace
