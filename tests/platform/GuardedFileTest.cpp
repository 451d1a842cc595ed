// The guarded replacement and deletion: each acts only on the file it was
// told of, and leaves a file another handle holds where it is. Both
// backends.
#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

class GuardedFileTest : public ::testing::Test {
protected:
    // Tests call this before they meddle with the file: the result is the state that the guarded
    // call compares with.
    TzFileInfo InfoOf(const std::string& name)
    {
        TzFileInfo info;
        EXPECT_TRUE(TzGetFileInfo(folder.Wide(name).c_str(), &info, FALSE)) << name;
        return info;
    }
    // Sorted, because a directory iterator gives its entries in no set order and the tests compare
    // whole lists.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void Clear()
    {
        // Names() has finished its walk before the first removal, so no entry vanishes under a
        // running iterator.
        for (const std::string& name : Names())
            std::filesystem::remove(folder / name);
    }
    ScratchFolder folder;
};

TEST_F(GuardedFileTest, AReplacementTakesOnlyTheFileItWasToldOf)
{
    struct Case {
        const char* what;
        std::function<void(ScratchFolder&)> meddle; // after the look, before the call
        TzGuardResult nResult;
    } cases[] = {
        {"unchanged", [](ScratchFolder&) {}, TZ_GUARD_DONE},
        {"replaced by another file",
         [](ScratchFolder& f) {
             // Written under a second name and renamed over the first, so "archive" becomes a
             // different file and not the same one with new content.
             WriteWholeFile(f / "other", BytesOf("another archive"));
             std::filesystem::rename(f / "other", f / "archive");
         },
         TZ_GUARD_CHANGED},
        {"grown", [](ScratchFolder& f) { WriteWholeFile(f / "archive", BytesOf("old archive, and more")); },
         TZ_GUARD_CHANGED},
        {"gone", [](ScratchFolder& f) { std::filesystem::remove(f / "archive"); }, TZ_GUARD_CHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        WriteWholeFile(folder / "archive", BytesOf("old archive"));
        WriteWholeFile(folder / "new", BytesOf("new archive"));
        const TzFileInfo seen = InfoOf("archive");
        const bool bGone = c.nResult == TZ_GUARD_CHANGED && std::string(c.what) == "gone";
        c.meddle(folder);
        // Read after the meddling: a refused replacement must leave this content, not the first
        // one. Only the "gone" case has nothing to read.
        const Bytes there = bGone ? Bytes() : ReadWholeFile(folder / "archive");
        EXPECT_EQ(TzReplaceIfUnchanged(folder.Wide("new").c_str(), folder.Wide("archive").c_str(), seen), c.nResult);
        if (c.nResult == TZ_GUARD_DONE) {
            EXPECT_EQ(ReadWholeFile(folder / "archive"), BytesOf("new archive"));
            // The new file was moved and not copied, so its old name is gone.
            EXPECT_EQ(Names(), std::vector<std::string>({"archive"}));
        } else {
            EXPECT_EQ(ReadWholeFile(folder / "new"), BytesOf("new archive"));
            if (!bGone) {
                EXPECT_EQ(ReadWholeFile(folder / "archive"), there);
            }
            // A refusal leaves "new" alone when the archive is gone, otherwise "new" and
            // "archive". The "other" file was renamed away and does not count.
            EXPECT_EQ(Names().size(), bGone ? 1u : 2u);
        }
    }
}

TEST_F(GuardedFileTest, ADeletionTakesOnlyAFileNothingElseHolds)
{
    for (int nCase = 0; nCase < 3; ++nCase) {
        const char* const rgszWhat[] = {"free", "changed", "held open"};
        SCOPED_TRACE(rgszWhat[nCase]);
        Clear();
        WriteWholeFile(folder / "day.hst", BytesOf("records"));
        // Taken before the change below, which takes the file from 7 bytes to 21, so in case 1 the
        // information is out of date.
        const TzFileInfo seen = InfoOf("day.hst");
        if (nCase == 1)
            WriteWholeFile(folder / "day.hst", BytesOf("records, and one more"));
        // Declared outside the condition, so the handle stays open across the deletion. Opening
        // for reading changes nothing in the file, so case 2 is refused for the handle alone.
        CFile held;
        if (nCase == 2) {
            ASSERT_TRUE(held.Open(folder.Wide("day.hst").c_str(), CFile::modeRead));
        }
        const TzGuardResult nResult = TzDeleteIfUnused(folder.Wide("day.hst").c_str(),
                                                       folder.Wide(".day.hst.aside").c_str(),
                                                       folder.Wide("day.hst.kept").c_str(), seen);
        EXPECT_EQ(nResult, nCase == 0 ? TZ_GUARD_DONE : nCase == 1 ? TZ_GUARD_CHANGED : TZ_GUARD_IN_USE);
        if (held.IsOpen())
            held.Close();
        // Only "day.hst" may remain after a refusal: neither the aside name nor the kept name is
        // left behind.
        EXPECT_EQ(Names(), nCase == 0 ? std::vector<std::string>() : std::vector<std::string>({"day.hst"}));
    }
}

} // namespace
