// compress_file, expand_file and read_header: results, headers and failures.
#include "ApiSupport.h"

#include "platform/FaultInjection.h"
#include "platform/File.h"

#include <fstream>

namespace {

// Drives the path-based calls end to end against real files in a scratch folder: a test writes its
// input, makes the call, then compares the returned stats, header or thrown error with what is on
// disk. Compression and expansion are paired, so the stats of one step supply the expected values
// of the next. GoogleTest builds a new fixture for each test, which is why names such as "a.hst"
// can recur without clashing. The codec name test at the end needs no folder.
class FileFunctionsTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

TEST_F(FileFunctionsTest, StatsDescribeTheTransfer)
{
    const Bytes data = RepetitiveText(300000);
    WriteWholeFile(folder / "a.hst", data);
    tarnzip::FileStats packed = tarnzip::compress_file(folder / "a.hst", folder / "a.hsz");
    EXPECT_EQ(packed.source_codec, tarnzip::Codec::none);
    EXPECT_EQ(packed.source_size, data.size());
    EXPECT_EQ(packed.data_size, data.size());
    // The size on disk includes the container's header, so this compares whole file sizes and not
    // payload sizes.
    EXPECT_EQ(packed.target_size, ReadWholeFile(folder / "a.hsz").size());
    EXPECT_LT(packed.target_size, data.size());

    tarnzip::FileStats expanded = tarnzip::expand_file(folder / "a.hsz", folder / "b.hst");
    // compress_file was given no codec above, so this also pins LZW as its default.
    EXPECT_EQ(expanded.source_codec, tarnzip::Codec::lzw);
    EXPECT_EQ(expanded.source_size, packed.target_size);
    EXPECT_EQ(expanded.data_size, data.size());
    EXPECT_EQ(expanded.target_size, data.size());
    EXPECT_EQ(ReadWholeFile(folder / "b.hst"), data);
}

TEST_F(FileFunctionsTest, ExpandingOnSeveralThreadsGivesTheSameData)
{
    const Bytes data = PseudoRandomBytes(1500000, 8);
    WriteWholeFile(folder / "a.hst", data);
    tarnzip::compress_file(folder / "a.hst", folder / "a.hsz");
    // The second round finds b.hst from the first one still there: this overload, which takes a
    // thread count and no Options, has to overwrite it.
    for (unsigned threads : {0u, 3u}) {
        const tarnzip::FileStats stats = tarnzip::expand_file(folder / "a.hsz", folder / "b.hst", threads);
        EXPECT_EQ(stats.data_size, data.size()) << threads;
        EXPECT_EQ(ReadWholeFile(folder / "b.hst"), data) << threads;
    }
}

TEST_F(FileFunctionsTest, FailuresCarryKindPathAndSystemError)
{
    WriteWholeFile(folder / "src", BytesOf("data"));
    const std::string missing = folder / "missing";
    // The folder of this path does not exist, so opening the target fails while the source is
    // readable.
    const std::string nowhere = folder / "no-folder/dst";
    struct Case {
        const char* name;
        std::function<void()> call;
        tarnzip::ErrorKind kind;
        std::string message, path;
    } cases[] = {
        {"compress, missing source", [&] { tarnzip::compress_file(missing, folder / "dst"); },
         tarnzip::ErrorKind::open_source, "Couldn't open file!", missing},
        {"expand, missing source", [&] { tarnzip::expand_file(missing, folder / "dst"); },
         tarnzip::ErrorKind::open_source, "Couldn't open file!", missing},
        {"compress, no folder", [&] { tarnzip::compress_file(folder / "src", nowhere); },
         tarnzip::ErrorKind::open_target, "Couldn't open!", nowhere},
        {"expand, no folder", [&] { tarnzip::expand_file(folder / "src", nowhere); }, tarnzip::ErrorKind::open_target,
         "Couldn't open!", nowhere},
        {"header, missing file", [&] { tarnzip::read_header(missing); }, tarnzip::ErrorKind::open_source,
         "Couldn't open file!", missing},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const tarnzip::Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(e.path(), c.path) << c.name;
            EXPECT_NE(e.os_error(), 0) << c.name;
            // The text is built as message, space, path, colon, system error; the expected part
            // after the colon comes from the code the exception carries, so it holds on different
            // platforms.
            EXPECT_EQ(std::string(e.what()), c.message + " " + c.path + ": " + TzOsErrorText(e.os_error())) << c.name;
        }
    }
    // The two missing-source cases named this target; a failed open of the source must not have
    // created it.
    EXPECT_FALSE(FileExistsUtf8(folder / "dst"));

    // A codec value that names none is refused before anything is written.
    try {
        tarnzip::compress_file(folder / "src", folder / "dst", static_cast<tarnzip::Codec>(9));
        ADD_FAILURE() << "nothing thrown";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::invalid_argument);
    }
    EXPECT_FALSE(FileExistsUtf8(folder / "dst"));
}

TEST_F(FileFunctionsTest, ReadHeaderReportsCodecAndSizes)
{
    const Bytes lzw = tarnzip::encode(RepetitiveText(1000));
    // nPayload is what follows the 16 header bytes. The half header has 13 bytes: 8 of magic, then
    // 5, 0, 0, 0 read as a data size of 5, then a lone byte of the next field, so the payload
    // counts as 0. The near miss differs from a magic in its eighth byte and is plain data, 16
    // bytes long.
    struct Case {
        const char* name;
        Bytes content;
        tarnzip::Codec codec;
        std::uint64_t nData, nPayload;
    } cases[] = {
        {"plain", BytesOf("hello world"), tarnzip::Codec::none, 11, 11},
        {"empty", {}, tarnzip::Codec::none, 0, 0},
        {"LZW container", lzw, tarnzip::Codec::lzw, 1000, lzw.size() - 16},
        {"magic only", BytesOf("**++HUFF"), tarnzip::Codec::huffman, 0, 0},
        {"half header", Bytes({'*', '*', '+', '+', 'L', 'Z', 'S', 'S', 5, 0, 0, 0, 1}), tarnzip::Codec::lzss, 5, 0},
        {"near miss", BytesOf("**++LZWx12345678"), tarnzip::Codec::none, 16, 16},
    };
    for (const Case& c : cases) {
        WriteWholeFile(folder / "f", c.content);
        // The file, opened once, and the same bytes in memory.
        TzArmFault(TZ_FAULT_OPEN, 0, 0);
        const tarnzip::Header fromFile = tarnzip::read_header(folder / "f");
        // Arming after WriteWholeFile keeps that call's opens out of the count, so the 1 belongs
        // to read_header.
        EXPECT_EQ(TzFaultCount(), 1) << c.name << ": opens of the file";
        TzDisarmFault();
        for (const tarnzip::Header& header : {fromFile, tarnzip::read_header(c.content.data(), c.content.size())}) {
            EXPECT_EQ(header.codec, c.codec) << c.name;
            EXPECT_EQ(header.data_size, c.nData) << c.name;
            EXPECT_EQ(header.payload_size, c.nPayload) << c.name;
            EXPECT_EQ(header.file_size, c.content.size()) << c.name;
        }
    }
}

TEST_F(FileFunctionsTest, PathsAreUnicode)
{
    const std::filesystem::path plain = std::filesystem::path(folder.Path()) /
                                        std::filesystem::u8path("Größe 温度.hst");
    const std::filesystem::path packed = std::filesystem::path(folder.Path()) /
                                         std::filesystem::u8path("Größe 温度.hsz");
    {
        std::ofstream out(plain, std::ios::binary);
        out << "temperature 21.5";
    }
    tarnzip::compress_file(plain, packed);
    // "temperature 21.5" is 11 + 1 + 4 = 16 bytes.
    EXPECT_EQ(tarnzip::read_header(packed).data_size, 16u);
    std::filesystem::remove(plain);
    try {
        // The arguments are swapped on purpose: the missing file is the source and the archive is
        // the target. The open of the source must fail before the target is touched, as the
        // archive is expanded further down.
        tarnzip::expand_file(plain, packed);
        ADD_FAILURE() << "nothing thrown";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.path(), plain.u8string()) << "the path comes back in UTF-8";
    }
    tarnzip::expand_file(packed, plain);
    EXPECT_EQ(std::filesystem::file_size(plain), 16u);
}

TEST(CodecNames, AreTheDisplayNamesWithoutPadding)
{
    EXPECT_STREQ(tarnzip::codec_name(tarnzip::Codec::none), "No Compression");
    EXPECT_STREQ(tarnzip::codec_name(tarnzip::Codec::huffman), "Huffman Compression");
    EXPECT_STREQ(tarnzip::codec_name(tarnzip::Codec::lzss), "LZSS Compression");
    EXPECT_STREQ(tarnzip::codec_name(tarnzip::Codec::lzw), "LZW Compression");
    // A value outside the enumeration gets a name here, while compress_file refuses one with an
    // exception.
    EXPECT_STREQ(tarnzip::codec_name(static_cast<tarnzip::Codec>(5)), "Unknown Compression");
}

} // namespace
