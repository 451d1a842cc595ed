// Reader and Writer: the same bytes as the file functions, pieces of any
// size, streams read once, the check of the same pass, and the 4 GiB limit.
#include "ApiSupport.h"

#include <tarnzip/stream.h>

#include <algorithm>
#include <cstring>

namespace {

// A caller's stream over bytes, handing out at most nChunk at a time, as a
// pipe does.
struct ByteSource {
    Bytes data;
    size_t nChunk = 4093;
    size_t nPos = 0;
    size_t nCalls = 0;
    size_t operator()(void* pBuffer, size_t nSize)
    {
        ++nCalls;
        const size_t n = std::min({nSize, nChunk, data.size() - nPos});
        std::memcpy(pBuffer, data.data() + nPos, n);
        nPos += n;
        return n;
    }
};

tarnzip::ReadFn ReadFrom(ByteSource& source)
{
    return [&source](void* p, size_t n) { return source(p, n); };
}

Bytes ReadAll(tarnzip::Reader& reader, size_t nPiece)
{
    Bytes out;
    std::vector<uint8_t> piece(nPiece);
    while (size_t n = reader.read(piece.data(), piece.size()))
        out.insert(out.end(), piece.begin(), piece.begin() + (std::ptrdiff_t)n);
    return out;
}

class StreamTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

TEST_F(StreamTest, WriterAndReaderGiveTheFileFunctionsBytes)
{
    const Bytes data = RepetitiveText(700001);
    WriteWholeFile(folder / "a.hst", data);
    for (tarnzip::Codec codec : BuiltCodecs()) {
        SCOPED_TRACE(NameOf(codec));
        tarnzip::Options replacing;
        replacing.replace = true;
        tarnzip::compress_file(folder / "a.hst", folder / "file.tz", codec, replacing);
        const Bytes expected = ReadWholeFile(folder / "file.tz");

        // To a path in uneven pieces, and to a stream.
        {
            tarnzip::Writer writer(folder / "piece.tz", codec, replacing);
            for (size_t i = 0; i < data.size(); i += 65537)
                writer.write(data.data() + i, std::min<size_t>(65537, data.size() - i));
            const tarnzip::FileStats stats = writer.finish();
            EXPECT_EQ(stats.data_size, data.size());
            EXPECT_EQ(stats.target_size, expected.size());
        }
        EXPECT_EQ(ReadWholeFile(folder / "piece.tz"), expected);
        Bytes streamed;
        tarnzip::Writer toStream(
            [&](const void* p, size_t n) { streamed.insert(streamed.end(), (const uint8_t*)p, (const uint8_t*)p + n); },
            codec);
        toStream.write(data.data(), data.size());
        toStream.finish();
        EXPECT_EQ(streamed, expected);

        // Back from a path and from a stream, in pieces of any size.
        for (size_t nPiece : {1000u, 1u << 20}) {
            tarnzip::Reader fromPath(folder / "file.tz");
            EXPECT_EQ(fromPath.header().codec, codec);
            EXPECT_EQ(fromPath.header().data_size, data.size());
            EXPECT_EQ(ReadAll(fromPath, nPiece), data);
            ByteSource source {expected};
            tarnzip::Reader fromStream(ReadFrom(source));
            EXPECT_EQ(fromStream.header().codec, codec);
            EXPECT_EQ(ReadAll(fromStream, nPiece), data);
            EXPECT_EQ(fromStream.finish().verdict,
                      codec == tarnzip::Codec::none ? tarnzip::Verdict::not_container : tarnzip::Verdict::whole);
            EXPECT_EQ(fromStream.source_read(), expected.size());
        }
    }
}

// Damaged containers of every kind the check names: the Reader's own check,
// over a path and over a stream read once, says what check() says.
TEST_F(StreamTest, FinishJudgesAsCheckDoes)
{
    const Bytes data = PseudoRandomBytes(200000, 3);
    WriteWholeFile(folder / "plain", data);
    for (tarnzip::Codec codec : BuiltCodecs()) {
        if (codec == tarnzip::Codec::none)
            continue;
        tarnzip::Options replacing;
        replacing.replace = true;
        tarnzip::compress_file(folder / "plain", folder / "whole.tz", codec, replacing);
        const Bytes whole = ReadWholeFile(folder / "whole.tz");
        struct Case {
            const char* name;
            Bytes bytes;
        };
        Bytes longer = whole;
        longer.push_back(0);
        Bytes emptyHeader = whole;
        std::fill(emptyHeader.begin() + 8, emptyHeader.begin() + 16, 0);
        Bytes bigger = whole; // declares one more byte of data than it holds
        bigger[8] = (uint8_t)(bigger[8] + 1);
        Bytes flipped = whole;
        flipped[flipped.size() / 2] ^= 0x5A;
        const Case cases[] = {
            {"whole", whole},
            {"cut in the payload", Bytes(whole.begin(), whole.end() - 100)},
            {"one byte too many", longer},
            {"cut in the header", Bytes(whole.begin(), whole.begin() + 12)},
            {"header never completed", emptyHeader},
            {"declares more data", bigger},
            {"a byte changed", flipped},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(NameOf(codec) + ": " + c.name);
            WriteWholeFile(folder / "case.tz", c.bytes);
            const tarnzip::CheckResult expected = tarnzip::check(folder / "case.tz");
            auto judged = [&](auto makeReader) {
                tarnzip::Reader reader = makeReader();
                const tarnzip::CheckResult result = reader.finish();
                EXPECT_EQ(result.verdict, expected.verdict);
                EXPECT_EQ(result.reason, expected.reason);
                EXPECT_EQ(result.file_size, expected.file_size);
                EXPECT_EQ(result.detail, expected.detail);
            };
            judged([&] { return tarnzip::Reader(folder / "case.tz"); });
            ByteSource source {c.bytes, 777};
            judged([&] { return tarnzip::Reader(ReadFrom(source)); });
        }
    }
}

TEST_F(StreamTest, ReadingADamagedContainerFailsWithTheReason)
{
    const Bytes packed = tarnzip::encode(RepetitiveText(100000));
    struct Case {
        Bytes bytes;
        std::string reason;
        tarnzip::Verdict verdict;
    } cases[] = {
        {Bytes(packed.begin(), packed.end() - 40), "ends 40 bytes early", tarnzip::Verdict::payload_short},
        {Bytes(packed.begin(), packed.begin() + 10), "ends inside its header (10 of 16 bytes)",
         tarnzip::Verdict::header_cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        WriteWholeFile(folder / "cut.tz", c.bytes);
        ByteSource source {c.bytes};
        tarnzip::Reader fromStream(ReadFrom(source), {}, folder / "cut.tz");
        tarnzip::Reader fromPath(folder / "cut.tz");
        for (tarnzip::Reader* reader : {&fromStream, &fromPath}) {
            try {
                ReadAll(*reader, 4096);
                FAIL() << "a damaged container read through";
            } catch (const tarnzip::Error& e) {
                EXPECT_EQ(e.kind(), tarnzip::ErrorKind::read);
                EXPECT_EQ(e.message(), "Couldn't read file!");
                EXPECT_EQ(e.reason(), c.reason);
                EXPECT_EQ(std::string(e.what()), "Couldn't read file! " + folder / "cut.tz" + ": " + c.reason);
            }
            EXPECT_EQ(reader->finish().verdict, c.verdict);
        }
    }
}

TEST_F(StreamTest, AStreamsOwnFailurePassesThrough)
{
    auto failing = [](void*, size_t) -> size_t { throw std::runtime_error("pipe broke"); };
    EXPECT_THROW(
        {
            try {
                tarnzip::Reader reader(failing);
                Bytes out(10);
                reader.read(out.data(), out.size());
            } catch (const tarnzip::Error& e) {
                EXPECT_EQ(e.kind(), tarnzip::ErrorKind::read);
                EXPECT_NE(std::string(e.what()).find("pipe broke"), std::string::npos);
                throw;
            }
        },
        tarnzip::Error);
    auto refusing = [](const void*, size_t) { throw tarnzip::Error(tarnzip::ErrorKind::write, "full"); };
    tarnzip::Writer writer(refusing, tarnzip::Codec::none);
    const Bytes some = BytesOf("abc");
    try {
        writer.write(some.data(), some.size());
        FAIL();
    } catch (const tarnzip::Error& e) {
        EXPECT_STREQ(e.what(), "full");
    }
}

TEST_F(StreamTest, NothingAppearsBeforeFinishAndNothingIsLeftWithout)
{
    const Bytes data = BytesOf("some data");
    {
        tarnzip::Writer writer(folder / "out.tz", tarnzip::Codec::lzw);
        writer.write(data.data(), data.size());
        EXPECT_FALSE(FileExistsUtf8(folder / "out.tz"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    WriteWholeFile(folder / "out.tz", BytesOf("older"));
    tarnzip::Writer writer(folder / "out.tz", tarnzip::Codec::lzw);
    writer.write(data.data(), data.size());
    try {
        writer.finish();
        FAIL() << "an existing file was replaced";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::exists);
    }
    EXPECT_EQ(ReadWholeFile(folder / "out.tz"), BytesOf("older"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(StreamTest, FourGibibytesAreRefusedWhileStreaming)
{
    // A Writer never buffers the data; the limit is counted, so one byte
    // over it is refused without writing four gigabytes first.
    std::vector<uint8_t> block(1 << 20, 'x');
    tarnzip::Writer writer([](const void*, size_t) {}, tarnzip::Codec::none);
    uint64_t nWritten = 0;
    for (; nWritten + block.size() <= 0xFFFFFFFFull; nWritten += block.size())
        writer.write(block.data(), block.size());
    const uint64_t nLeft = 0xFFFFFFFFull - nWritten;
    writer.write(block.data(), (size_t)nLeft);
    EXPECT_EQ(writer.data_written(), 0xFFFFFFFFull);
    try {
        writer.write(block.data(), 1);
        FAIL() << "4 GiB were taken";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::no_memory);
    }
}

} // namespace
