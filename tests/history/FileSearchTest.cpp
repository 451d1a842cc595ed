// The platform's file search: wildcards, letter case, folders.
#include "TestSupport.h"

#include "platform/FileSearch.h"

#include <algorithm>
#include <filesystem>

namespace {

std::vector<std::string> Search(const ScratchFolder& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    CFileSearch search;
    if (search.FindFirst(folder.Wide(pattern).c_str())) {
        do
            names.push_back(TzToUtf8(search.GetFileName()));
        while (search.FindNext());
    }
    EXPECT_EQ(TzToUtf8(search.GetFileName()), "") << "no name after the last";
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileSearchTest, WildcardsMatchWithoutRegardToCaseAndSkipFolders)
{
    // Only names of eight characters and an extension: Windows also matches
    // a pattern against the 8.3 name of a longer one, and lets a "?" before
    // the dot stand for no character.
    ScratchFolder folder;
    for (const char* name : {"0A150305.hst", "0a150306.HST", "0A150307.hsz", "0B150305.hst", "B0A15030.hst"})
        WriteWholeFile(folder / name, BytesOf(name));
    std::filesystem::create_directory(folder / "0A150308.hst");

    EXPECT_EQ(Search(folder, "0A*.hst"), std::vector<std::string>({"0A150305.hst", "0a150306.HST"}));
    EXPECT_EQ(Search(folder, "????????.hst"),
              std::vector<std::string>({"0A150305.hst", "0B150305.hst", "0a150306.HST", "B0A15030.hst"}));
    EXPECT_EQ(Search(folder, "??150305.HSZ"), std::vector<std::string>());
    EXPECT_EQ(Search(folder, "0a150307.HSZ"), std::vector<std::string>({"0A150307.hsz"}));
    EXPECT_EQ(Search(folder, "*0a15030?.h*"),
              std::vector<std::string>({"0A150305.hst", "0A150307.hsz", "0a150306.HST"}));
}

TEST(FileSearchTest, NothingFoundAndMissingFolderGiveFalse)
{
    ScratchFolder folder;
    CFileSearch search;
    EXPECT_FALSE(search.FindFirst(folder.Wide("*.hst").c_str()));
    EXPECT_FALSE(search.FindFirst(folder.Wide("missing/*.hst").c_str()));
    EXPECT_FALSE(search.FindNext());
}

TEST(FileSearchTest, TheNamesAreTakenWhenTheSearchStarts)
{
    // The jobs create and delete files of the folder while they work
    // through a search; neither may change what it yields.
    ScratchFolder folder;
    WriteWholeFile(folder / "01150305.hst", BytesOf("a"));
    WriteWholeFile(folder / "02150305.hst", BytesOf("b"));
    CFileSearch search;
    ASSERT_TRUE(search.FindFirst(folder.Wide("*.hst").c_str()));
    std::vector<std::string> names;
    do {
        std::string name = TzToUtf8(search.GetFileName());
        names.push_back(name);
        std::filesystem::remove(folder / name);
        WriteWholeFile(folder / ("0" + name), BytesOf("new"));
    } while (search.FindNext());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"01150305.hst", "02150305.hst"}));
}

} // namespace
