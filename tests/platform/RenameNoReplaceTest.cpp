// The no-replace move: a free name is taken in one step; a taken name is
// never replaced, whether the system has the no-replace move, only links,
// or neither.
#include "TestSupport.h"

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"

#include <filesystem>

namespace {

class RenameNoReplaceTest : public ::testing::Test {
protected:
    // The setting outlives a test, so it is put back here, which also happens after a failed
    // assertion.
    void TearDown() override { TzSetRenameSupport(TZ_RENAME_AS_IS); }
    ScratchFolder folder;
};

TEST_F(RenameNoReplaceTest, AFreeNameIsTakenAndATakenNameNeverReplaced)
{
    const Bytes mine = BytesOf("the file moved"), theirs = BytesOf("the file already there");
    const struct {
        const char* pszName;
        int nSupport;
        bool bMovesToFreeName;
    } cases[] = {
        {"no-replace move", TZ_RENAME_AS_IS, true},
        {"link, then unlink", TZ_RENAME_NO_FLAG, true},
        {"neither: refuses", TZ_RENAME_NO_FLAG_NO_LINK, false},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        // Windows moves without replacing by itself: no fallback to force.
        if (c.nSupport != TZ_RENAME_AS_IS)
            continue;
#endif
        SCOPED_TRACE(c.pszName);
        TzSetRenameSupport(c.nSupport);
        WriteWholeFile(folder / "from", mine);
        ASSERT_EQ(TzRenameNoReplace(folder.Wide("from").c_str(), folder.Wide("free").c_str()),
                  c.bMovesToFreeName ? TRUE : FALSE);
        // With link and unlink the file has two names for a moment; a "from" left after success
        // would mean that the second step did not happen.
        EXPECT_EQ(FileExistsUtf8(folder / "from"), !c.bMovesToFreeName) << "the file under one name only";
        if (c.bMovesToFreeName) {
            EXPECT_EQ(ReadWholeFile(folder / "free"), mine);
        }
        // Removing a missing file is no error here, which the refusing case relies on: it never
        // made "free".
        std::filesystem::remove(folder / "free");

        // A successful move took "from" away, so it is written again for the second half.
        WriteWholeFile(folder / "from", mine);
        WriteWholeFile(folder / "taken", theirs);
        EXPECT_FALSE(TzRenameNoReplace(folder.Wide("from").c_str(), folder.Wide("taken").c_str()));
        // The last case refuses free names too, so its error need not say that the name exists.
        if (c.bMovesToFreeName) {
            EXPECT_TRUE(TzIsExistsError(TzLastOsError())) << TzLastOsError();
        }
        EXPECT_EQ(ReadWholeFile(folder / "taken"), theirs);
        EXPECT_EQ(ReadWholeFile(folder / "from"), mine);
        std::filesystem::remove(folder / "taken");
        std::filesystem::remove(folder / "from");
    }
}

TEST_F(RenameNoReplaceTest, AFolderOrAnEmptyFileUnderTheNameStays)
{
    // A name taken by anything counts, even by an empty file or a folder.
    for (int nSupport : {TZ_RENAME_AS_IS, TZ_RENAME_NO_FLAG}) {
        // The mode with neither move nor link is left out: it refuses every name, so a refusal
        // would prove nothing about these two.
        TzSetRenameSupport(nSupport);
        WriteWholeFile(folder / "from", BytesOf("x"));
        WriteWholeFile(folder / "empty", Bytes());
        // A plain POSIX rename would replace the empty file without an error, so this catches a
        // fallback to it.
        EXPECT_FALSE(TzRenameNoReplace(folder.Wide("from").c_str(), folder.Wide("empty").c_str()));
        EXPECT_TRUE(ReadWholeFile(folder / "empty").empty());
        ASSERT_TRUE(std::filesystem::create_directory(folder / "dir"));
        EXPECT_FALSE(TzRenameNoReplace(folder.Wide("from").c_str(), folder.Wide("dir").c_str()));
        EXPECT_TRUE(TzIsDirectory(folder.Wide("dir").c_str()));
        EXPECT_EQ(ReadWholeFile(folder / "from"), BytesOf("x"));
        // create_directory gives false for a folder that exists, so the next turn's assertion
        // needs this removal.
        std::filesystem::remove(folder / "dir");
        std::filesystem::remove(folder / "empty");
    }
}

} // namespace
