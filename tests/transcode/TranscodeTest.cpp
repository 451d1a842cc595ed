// Single-file transcoding: contents, failures with their texts, and
// destinations that appear whole or not at all.
#include "TestSupport.h"

#include "codec/CompressionTypes.h"
#include "transcode/Transcode.h"

#include <filesystem>

namespace {

// Gives each test a scratch folder of its own and captures messages, so a test can also prove that
// a transcoding showed none.
class TranscodeTest : public ::testing::Test {
protected:
    BOOL Transcode(const std::string& src, const std::string& dst, int nType, TranscodeResult* pResult = nullptr)
    {
        return TranscodeFileEx(folder.Wide(src).c_str(), folder.Wide(dst).c_str(), nType, pResult);
    }
    // Sorted, as a directory iterator promises no order; expected lists must be written in sorted
    // order too.
    std::vector<std::string> Listing()
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchFolder folder;
    MessageCapture messages;
};

TEST_F(TranscodeTest, CompressThenExpandGivesTheSourceBack)
{
    // Larger than one transfer block, so the data moves in several calls.
    Bytes data = RepetitiveText(2500000);
    WriteWholeFile(folder / "a.hst", data);
    ASSERT_TRUE(Transcode("a.hst", "a.hsz", COMPRESS_LZW));
    Bytes packed = ReadWholeFile(folder / "a.hsz");
    // Stops the test before the header bytes are indexed below.
    ASSERT_GE(packed.size(), 16u);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 8), BytesOf("**++LZW "));
    // The data size is stored lowest byte first: 2500000 is 0x2625A0 and is stored as A0 25 26 00.
    // The top byte is cast because shifting a promoted int by 24 could reach its sign bit.
    UINT nSize = packed[8] | packed[9] << 8 | packed[10] << 16 | (UINT)packed[11] << 24;
    EXPECT_EQ(nSize, data.size());
    ASSERT_TRUE(Transcode("a.hsz", "b.hst", COMPRESS_NONE));
    EXPECT_EQ(ReadWholeFile(folder / "b.hst"), data);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(Listing(), std::vector<std::string>({"a.hst", "a.hsz", "b.hst"})) << "no partial file stays";
}

TEST_F(TranscodeTest, ExpandingOnSeveralThreadsGivesTheSameFileAndTheSameFailure)
{
    // Random data: a dictionary reset every ~50 KB, runs in several pieces.
    const Bytes data = PseudoRandomBytes(2500000, 21);
    WriteWholeFile(folder / "a.hst", data);
    ASSERT_TRUE(Transcode("a.hst", "a.hsz", COMPRESS_LZW));
    Bytes cut = ReadWholeFile(folder / "a.hsz");
    // Half the file is gone but the header still claims the whole, so the failure comes only when
    // the payload runs out.
    cut.resize(cut.size() / 2);
    WriteWholeFile(folder / "cut.hsz", cut);

    // One thread and four must agree in content, sizes and kind of failure; b.hst is simply
    // replaced in the second round.
    for (UINT nThreads : {1u, 4u}) {
        SCOPED_TRACE(nThreads);
        TranscodeResult whole, damaged;
        EXPECT_TRUE(TranscodeFileEx(folder.Wide("a.hsz").c_str(), folder.Wide("b.hst").c_str(), COMPRESS_NONE, &whole,
                                    nThreads));
        EXPECT_EQ(ReadWholeFile(folder / "b.hst"), data);
        EXPECT_EQ(whole.nDataBytes, data.size());
        EXPECT_EQ(whole.nTargetBytes, data.size());
        EXPECT_FALSE(TranscodeFileEx(folder.Wide("cut.hsz").c_str(), folder.Wide("c.hst").c_str(), COMPRESS_NONE,
                                     &damaged, nThreads));
        EXPECT_EQ(damaged.nFailure, TRANSCODE_READ);
        // Data expanded before the cut was reached must not show under the final name.
        EXPECT_FALSE(FileExistsUtf8(folder / "c.hst"));
    }
    EXPECT_EQ(Listing(), std::vector<std::string>({"a.hst", "a.hsz", "b.hst", "cut.hsz"})) << "no partial file stays";
}

TEST_F(TranscodeTest, RecompressingACompressedFileCompressesItsContent)
{
    Bytes data = BytesOf("history history history");
    WriteWholeFile(folder / "a", data);
    ASSERT_TRUE(Transcode("a", "once", COMPRESS_LZW));
    ASSERT_TRUE(Transcode("once", "twice", COMPRESS_LZW));
    // Equal byte for byte, so the second pass worked on the expanded history and did not wrap the
    // container in another.
    EXPECT_EQ(ReadWholeFile(folder / "twice"), ReadWholeFile(folder / "once"));
    // Source and destination are one name here, which works only if the source is read to its end
    // before the result replaces it.
    ASSERT_TRUE(Transcode("once", "once", COMPRESS_NONE)) << "a file may be transcoded onto itself";
    EXPECT_EQ(ReadWholeFile(folder / "once"), data);
}

TEST_F(TranscodeTest, EmptySourceAndPlainCopy)
{
    WriteWholeFile(folder / "empty", {});
    ASSERT_TRUE(Transcode("empty", "empty.lzw", COMPRESS_LZW));
    // The 16 header bytes and 2 bytes of payload: even a container without data has a payload.
    EXPECT_EQ(ReadWholeFile(folder / "empty.lzw").size(), 18u);
    ASSERT_TRUE(Transcode("empty", "empty.copy", COMPRESS_NONE));
    EXPECT_TRUE(FileExistsUtf8(folder / "empty.copy"));
    EXPECT_TRUE(ReadWholeFile(folder / "empty.copy").empty());
    Bytes data = PseudoRandomBytes(70000, 9);
    WriteWholeFile(folder / "plain", data);
    // A source that is no container is copied unchanged when no compression is asked for.
    ASSERT_TRUE(Transcode("plain", "copy", COMPRESS_NONE));
    EXPECT_EQ(ReadWholeFile(folder / "copy"), data);
}

TEST_F(TranscodeTest, FailuresGiveTheirTextShowNothingAndLeaveNoDestination)
{
    WriteWholeFile(folder / "src", BytesOf("some data"));
    // A container that claims more data than its payload holds.
    Bytes lying = BytesOf("**++LZW ");
    // The claimed data size is 0x1000, or 4096 bytes, and the payload size is 4, which matches the
    // four bytes that follow. The sizes in the file are consistent, so only expanding it reveals
    // the lie.
    lying.insert(lying.end(), {0x00, 0x10, 0, 0, 4, 0, 0, 0, 0x30, 0x98, 0x8C, 0x70});
    WriteWholeFile(folder / "lying", lying);
    struct Case {
        const char* name;
        // An empty source name gives the scratch folder itself.
        std::string src, dst;
        int nType;
        const char* message;
    } cases[] = {
        {"missing source", "missing", "out1", COMPRESS_LZW, "Couldn't open file!"},
        {"source is a folder", "", "out2", COMPRESS_LZW, "Couldn't open file!"},
        {"destination folder missing", "src", "no/such/dir/out", COMPRESS_LZW, "Couldn't open!"},
        {"source shorter than its header claims", "lying", "out3", COMPRESS_NONE, "Couldn't read file!"},
    };
    for (const Case& c : cases) {
        TranscodeResult result;
        EXPECT_FALSE(Transcode(c.src, c.dst, c.nType, &result)) << c.name;
        // The texts differ by side: a source that cannot be opened and a destination that cannot
        // be opened have messages of their own.
        EXPECT_EQ(TzToUtf8(TranscodeMessage(result.nFailure)), c.message) << c.name;
        EXPECT_FALSE(FileExistsUtf8(folder / c.dst)) << c.name;
    }
    EXPECT_TRUE(messages.Messages().empty());
    // Only the two inputs remain, so no temporary file stayed and the missing folder was not
    // created.
    EXPECT_EQ(Listing(), std::vector<std::string>({"lying", "src"}));
}

TEST_F(TranscodeTest, FailedTranscodingLeavesAnExistingDestinationAlone)
{
    Bytes old = BytesOf("the old compressed copy");
    WriteWholeFile(folder / "dst", old);
    Bytes lying = BytesOf("**++LZW ");
    // Claims 0xFFFFFFFF bytes of data, the largest value the field can hold, from a payload of
    // four.
    lying.insert(lying.end(), {0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0x30, 0x98, 0x8C, 0x70});
    WriteWholeFile(folder / "lying", lying);
    EXPECT_FALSE(Transcode("lying", "dst", COMPRESS_NONE));
    // The old content may be replaced only after the expansion has succeeded as a whole.
    EXPECT_EQ(ReadWholeFile(folder / "dst"), old);
}

TEST_F(TranscodeTest, ResultTellsSizesAndTheOsReason)
{
    WriteWholeFile(folder / "src", Bytes(1000, 'z'));
    TranscodeResult result;
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("dst").c_str(), COMPRESS_LZW, &result));
    // The source is plain, so its size on disk and the size of its data are the same; only the
    // target size depends on the codec.
    EXPECT_EQ(result.nSourceBytes, 1000u);
    EXPECT_EQ(result.nDataBytes, 1000u);
    EXPECT_EQ(result.nTargetBytes, ReadWholeFile(folder / "dst").size());
    // The same result object is used again, so the failure must overwrite what the success left in
    // it.
    EXPECT_FALSE(TranscodeFileEx(folder.Wide("nope").c_str(), folder.Wide("x").c_str(), COMPRESS_LZW, &result));
    EXPECT_EQ(result.nFailure, TRANSCODE_OPEN_SOURCE);
    EXPECT_NE(result.lOsError, 0);
    // The path names the file that failed, here the missing source and not the destination.
    EXPECT_EQ(TzToUtf8(result.strPath), folder / "nope");
    EXPECT_TRUE(messages.Messages().empty()) << "the Ex form shows nothing";
}

} // namespace
