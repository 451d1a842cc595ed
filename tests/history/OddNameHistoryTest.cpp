// A history folder holding names that are not UTF-8 (POSIX allows any
// bytes): the jobs see them, and handle them as any other name.
#include "HistoryFixtures.h"

#include "codec/CompressionTypes.h"

namespace {

TEST(OddNameHistoryTest, NamesThatAreNotUtf8AreHandledLikeAnyOther)
{
    ScratchFolder folder;
    CRecordingObserver observer;
    const std::string plain = "0A150305.hst", odd = "0A150306\xe9.hst", undated = "0A\xff\xfe.hst";
    for (const std::string& name : {plain, odd, undated})
        WriteWholeFile(folder / name, HistoryContent(name));
    TestJob job(folder.Path(), 10, 30);
    EXPECT_EQ(CompressAgedHistory(job.record, &observer, LocalTimeOf(2016, 1, 1, 12)), HISTORY_JOB_DONE);
    EXPECT_EQ(observer.Names(HISTORY_DONE), std::vector<std::string>({plain, odd}));
    ASSERT_NE(observer.Find(undated), nullptr) << "listed, with its own bytes";
    EXPECT_EQ(observer.Find(undated)->nSkip, HISTORY_SKIP_NO_DATE);
    EXPECT_FALSE(FileExistsUtf8(folder / odd));
    EXPECT_TRUE(FileExistsUtf8(folder / undated));

    // Back from the compressed file of the odd name.
    const TzString packed = folder.Wide("0A150306\xe9.hsz"), back = folder.Wide(odd);
    ASSERT_TRUE(TranscodeFileEx(packed.c_str(), back.c_str(), COMPRESS_NONE, nullptr));
    EXPECT_EQ(ReadWholeFile(folder / odd), HistoryContent(odd));
}

} // namespace
