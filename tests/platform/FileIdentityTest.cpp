// What the file layer tells about files and how it creates them: exclusive
// creation, identity and state, a second handle on an open file, and the
// attributes one file takes from another. Both backends.
#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

// Exercises CFile and the TzFileInfo queries on real files in a scratch folder that is new for
// each test. Information is taken either from an open handle or by name through InfoOf, and the
// snapshots are compared with TzSameFile for identity and TzSameFileState for identity plus
// unchanged state. The other tests cover exclusive creation, duplicated handles and copied times,
// reading the results back by name.
class FileIdentityTest : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT works only in functions returning void; a failed query is
    // recorded and the test goes on. Links are not followed unless asked for.
    TzFileInfo InfoOf(const std::string& name, BOOL bFollow = FALSE)
    {
        TzFileInfo info;
        EXPECT_TRUE(TzGetFileInfo(folder.Wide(name).c_str(), &info, bFollow)) << name;
        return info;
    }
    ScratchFolder folder;
};

TEST_F(FileIdentityTest, ExclusiveCreationTakesOnlyANewName)
{
    const UINT nNew = CFile::modeCreate | CFile::modeNoReplace | CFile::modeWrite;
    WriteWholeFile(folder / "taken", BytesOf("kept"));
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(folder.Wide("taken").c_str(), nNew, &error));
    EXPECT_TRUE(TzIsExistsError(error.m_lOsError)) << error.m_lOsError;
    // The refused open must not have truncated the file either.
    EXPECT_EQ(ReadWholeFile(folder / "taken"), BytesOf("kept"));
    EXPECT_FALSE(TzIsExistsError(0));

    ASSERT_TRUE(file.Open(folder.Wide("new").c_str(), nNew, &error));
    file.Write("abc", 3);
    file.Close();
    EXPECT_EQ(ReadWholeFile(folder / "new"), BytesOf("abc"));
}

TEST_F(FileIdentityTest, IdentityAndStateTellWhetherAFileIsStillTheOneSeen)
{
    WriteWholeFile(folder / "a", BytesOf("12345"));
    WriteWholeFile(folder / "b", BytesOf("12345"));
    std::filesystem::create_directory(folder / "dir");
    CFile file;
    ASSERT_TRUE(file.Open(folder.Wide("a").c_str(), CFile::modeRead));
    TzFileInfo opened;
    ASSERT_TRUE(file.GetInfo(&opened));
    file.Close();
    const TzFileInfo a = InfoOf("a"), b = InfoOf("b");
    // One snapshot came from the handle and one from the name; both routes have to agree for later
    // comparisons to mean anything.
    EXPECT_TRUE(TzSameFileState(opened, a));
    EXPECT_EQ(a.nSize, 5u);
    EXPECT_EQ(a.nKind, (UINT)TZ_FILE_REGULAR);
    EXPECT_EQ(InfoOf("dir").nKind, (UINT)TZ_FILE_DIRECTORY);
    EXPECT_FALSE(TzSameFile(a, b)) << "same size and content, another file";
    TzFileInfo none;
    EXPECT_FALSE(TzGetFileInfo(folder.Wide("none").c_str(), &none, FALSE));

    // Written to: the same file in another state. Replaced: another file.
    FILE* pFile = std::fopen((folder / "a").c_str(), "ab");
    // The extra byte takes the size from 5 to 6, so the state differs even if the clock is too
    // coarse to show a new time.
    std::fputs("6", pFile);
    std::fclose(pFile);
    const TzFileInfo grown = InfoOf("a");
    EXPECT_TRUE(TzSameFile(grown, a));
    EXPECT_FALSE(TzSameFileState(grown, a));
    // The name "a" now leads to the file that was "b", so a comparison by name alone would miss
    // the change.
    std::filesystem::rename(folder / "b", folder / "a");
    EXPECT_FALSE(TzSameFile(InfoOf("a"), a));
}

TEST_F(FileIdentityTest, ADuplicateStaysOpenWhenTheOriginalCloses)
{
    CFile file;
    ASSERT_TRUE(file.Open(folder.Wide("f").c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("first ", 6);
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<CFile> copy(file.Duplicate());
    file.Close();
    // The duplicate continues at offset 6, where the original stopped, instead of overwriting from
    // the start: 6 + 6 gives the length 12.
    copy->Write("second", 6);
    TzFileInfo info;
    ASSERT_TRUE(copy->GetInfo(&info));
    EXPECT_TRUE(TzSameFile(info, InfoOf("f")));
    EXPECT_EQ(copy->GetLength(), 12u);
    copy->Close();
    EXPECT_EQ(ReadWholeFile(folder / "f"), BytesOf("first second"));
}

TEST_F(FileIdentityTest, AFileTakesTheTimesOfAnother)
{
    WriteWholeFile(folder / "old", BytesOf("old"));
    // Going back 800 days keeps the old time well apart from that of the file created next, so
    // equal times can't be a coincidence.
    std::filesystem::last_write_time(folder / "old",
                                     std::filesystem::last_write_time(folder / "old") - std::chrono::hours(24 * 800));
    const TzFileInfo old = InfoOf("old");
    CFile file;
    ASSERT_TRUE(file.Open(folder.Wide("new").c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    // Comes after the write, because writing would set a new modification time over the copied
    // one.
    file.CopyAttributes(old);
    file.Close();
    EXPECT_EQ(InfoOf("new").nModified, old.nModified);
    EXPECT_EQ(std::filesystem::last_write_time(folder / "new"), std::filesystem::last_write_time(folder / "old"));
}

} // namespace
