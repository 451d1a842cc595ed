// Reader and Writer: the same bytes as the file functions, pieces of any
// size, streams read once, the check of the same pass, and the 4 GiB limit.
#include "ApiSupport.h"

#include <tarnzip/stream.h>

#include "platform/FaultInjection.h"

#include <algorithm>
#include <cstring>

namespace {

// A caller's stream over bytes, handing out at most nChunk at a time, as a
// pipe does.
struct ByteSource {
    Bytes data;
    // Not a power of two, so the pieces do not line up with buffers of such sizes.
    size_t nChunk = 4093;
    size_t nPos = 0;
    size_t nCalls = 0;
    size_t operator()(void* pBuffer, size_t nSize)
    {
        ++nCalls;
        // The smallest of the room offered, the chunk and what is left. With 10 bytes and a chunk
        // of 4 the calls give 4, 4, 2 and then 0, which tells the Reader that the stream has
        // ended.
        const size_t n = std::min({nSize, nChunk, data.size() - nPos});
        std::memcpy(pBuffer, data.data() + nPos, n);
        nPos += n;
        return n;
    }
};

tarnzip::ReadFn ReadFrom(ByteSource& source)
{
    // Captures a reference: the source must outlive the Reader, and copies of the function share
    // one position.
    return [&source](void* p, size_t n) { return source(p, n); };
}

Bytes ReadAll(tarnzip::Reader& reader, size_t nPiece)
{
    // Collects pieces until read gives 0, keeping just the bytes a short read delivered. nPiece
    // must be above 0, or no data could be taken. An exception from read passes to the caller,
    // which the damage tests rely on.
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
        // Both targets keep their names from one codec to the next, so replacing must be allowed
        // from the second round on.
        replacing.replace = true;
        tarnzip::compress_file(folder / "a.hst", folder / "file.tz", codec, replacing);
        const Bytes expected = ReadWholeFile(folder / "file.tz");

        // To a path in uneven pieces, and to a stream.
        {
            tarnzip::Writer writer(folder / "piece.tz", codec, replacing);
            // 700001 bytes make ten pieces of 65537 and a last one of 44631. Where the pieces are
            // cut must not show in the output.
            for (size_t i = 0; i < data.size(); i += 65537)
                writer.write(data.data() + i, std::min<size_t>(65537, data.size() - i));
            const tarnzip::FileStats stats = writer.finish();
            EXPECT_EQ(stats.data_size, data.size());
            EXPECT_EQ(stats.target_size, expected.size());
        }
        // The Writer's block has ended, so the file is read back after the Writer is gone.
        EXPECT_EQ(ReadWholeFile(folder / "piece.tz"), expected);
        Bytes streamed;
        // A stream target cannot be rewritten afterwards, yet the bytes, header included, must
        // equal those of the file.
        tarnzip::Writer toStream(
            [&](const void* p, size_t n) { streamed.insert(streamed.end(), (const uint8_t*)p, (const uint8_t*)p + n); },
            codec);
        toStream.write(data.data(), data.size());
        toStream.finish();
        EXPECT_EQ(streamed, expected);

        // Back from a path and from a stream, in pieces of any size.
        for (size_t nPiece : {1000u, 1u << 20}) {
            // Pieces of 1000 bytes need many reads; 1 MiB is more than the whole data.
            tarnzip::Reader fromPath(folder / "file.tz");
            EXPECT_EQ(fromPath.header().codec, codec);
            EXPECT_EQ(fromPath.header().data_size, data.size());
            EXPECT_EQ(ReadAll(fromPath, nPiece), data);
            ByteSource source {expected};
            tarnzip::Reader fromStream(ReadFrom(source));
            EXPECT_EQ(fromStream.header().codec, codec);
            EXPECT_EQ(ReadAll(fromStream, nPiece), data);
            // Codec none writes the data without a header, so there is no container to call whole.
            EXPECT_EQ(fromStream.finish().verdict,
                      codec == tarnzip::Codec::none ? tarnzip::Verdict::not_container : tarnzip::Verdict::whole);
            // Counts the bytes taken from the stream, header included, not the data given out.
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
        // Plain data has no header or declared size that the cases below could damage.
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
        // Bytes 8 to 15 hold the two sizes, after the 8 bytes of magic.
        std::fill(emptyHeader.begin() + 8, emptyHeader.begin() + 16, 0);
        Bytes bigger = whole; // declares one more byte of data than it holds
        // The data size is stored with its low byte first. 200000 is 0x30D40, so the low byte goes
        // from 0x40 to 0x41 without a carry and the header declares 200001.
        bigger[8] = (uint8_t)(bigger[8] + 1);
        Bytes flipped = whole;
        // Changes four bits halfway through the file, well past the header. Both the length and
        // the declared sizes stay right, so the damage lies in the payload's content.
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
            // The path-based check sets the standard that both Readers must meet.
            const tarnzip::CheckResult expected = tarnzip::check(folder / "case.tz");
            auto judged = [&](auto makeReader) {
                tarnzip::Reader reader = makeReader();
                // Nothing was read before, so finish has to go through the source by itself. Over
                // a stream it must reach the end to know file_size.
                const tarnzip::CheckResult result = reader.finish();
                EXPECT_EQ(result.verdict, expected.verdict);
                EXPECT_EQ(result.reason, expected.reason);
                EXPECT_EQ(result.file_size, expected.file_size);
                EXPECT_EQ(result.detail, expected.detail);
            };
            judged([&] { return tarnzip::Reader(folder / "case.tz"); });
            // 777 bytes a call, so the container arrives in many short reads.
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
        // The third argument gives the stream a name for its messages, so one expected text serves
        // both Readers. The constructors stand outside the try: a cut header must not throw before
        // the first read.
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
                // The slash binds tighter than the plus, so the path is joined first and then put
                // into the text.
                EXPECT_EQ(std::string(e.what()), "Couldn't read file! " + folder / "cut.tz" + ": " + c.reason);
            }
            // The verdict can still be asked for after read has thrown.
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
                // Constructed inside the try, so the failure may surface here or at the first
                // read.
                tarnzip::Reader reader(failing);
                Bytes out(10);
                reader.read(out.data(), out.size());
            } catch (const tarnzip::Error& e) {
                EXPECT_EQ(e.kind(), tarnzip::ErrorKind::read);
                EXPECT_NE(std::string(e.what()).find("pipe broke"), std::string::npos);
                // Thrown on so that the surrounding EXPECT_THROW sees the type. Without it a
                // passing inner block would count as nothing thrown.
                throw;
            }
        },
        tarnzip::Error);
    // The callback throws the library's own Error, which must arrive unchanged: the text stays
    // "full", with no message or path added. The foreign exception above is turned into an Error
    // of kind read.
    auto refusing = [](const void*, size_t) { throw tarnzip::Error(tarnzip::ErrorKind::write, "full"); };
    tarnzip::Writer writer(refusing, tarnzip::Codec::none);
    const Bytes some = BytesOf("abc");
    try {
        // Three bytes are enough to reach the callback: the test expects the failure from write
        // itself, not from finish.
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
        // The block destroys this Writer without a finish, which has to discard what was written.
        tarnzip::Writer writer(folder / "out.tz", tarnzip::Codec::lzw);
        writer.write(data.data(), data.size());
        EXPECT_FALSE(FileExistsUtf8(folder / "out.tz"));
    }
    // An empty folder rules out a temporary file under another name as well as the target.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    WriteWholeFile(folder / "out.tz", BytesOf("older"));
    // The existing target does not stop the constructor or write, which stand outside the try; it
    // is refused at finish.
    tarnzip::Writer writer(folder / "out.tz", tarnzip::Codec::lzw);
    writer.write(data.data(), data.size());
    try {
        writer.finish();
        FAIL() << "an existing file was replaced";
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::exists);
    }
    EXPECT_EQ(ReadWholeFile(folder / "out.tz"), BytesOf("older"));
    // The Writer still exists at this point, so the failed finish itself must have cleared its
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(StreamTest, FourGibibytesAreRefusedWhileStreaming)
{
    // A Writer never buffers the data; the limit is counted, so one byte
    // over it is refused without writing four gigabytes first.
    std::vector<uint8_t> block(1 << 20, 'x');
    // The sink drops the bytes and the codec is none, so the test needs neither disk space nor
    // compression time.
    tarnzip::Writer writer([](const void*, size_t) {}, tarnzip::Codec::none);
    uint64_t nWritten = 0;
    // The limit of 4294967295 bytes is one short of 4096 blocks of 1 MiB. The loop therefore
    // writes 4095 blocks and leaves 1048575 bytes, which fit in one block.
    for (; nWritten + block.size() <= 0xFFFFFFFFull; nWritten += block.size())
        writer.write(block.data(), block.size());
    const uint64_t nLeft = 0xFFFFFFFFull - nWritten;
    writer.write(block.data(), (size_t)nLeft);
    // Exactly the limit is accepted; the next single byte is refused.
    EXPECT_EQ(writer.data_written(), 0xFFFFFFFFull);
    try {
        writer.write(block.data(), 1);
        FAIL() << "4 GiB were taken";
    } catch (const tarnzip::Error& e) {
        // The limit is reported with the kind no_memory, though no allocation has failed.
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::no_memory);
    }
}

} // namespace

// A Reader over a file hands its handle to the file functions: the source
// is not opened again (only the temporary file is), the bytes are those of
// the path functions, and what --rm removes is the file the Reader opened.
TEST_F(StreamTest, AFileFunctionFromAReaderDoesNotOpenTheSourceAgain)
{
    const Bytes data = PseudoRandomBytes(300000, 5);
    WriteWholeFile(folder / "plain", data);
    tarnzip::compress_file(folder / "plain", folder / "path.tz", tarnzip::Codec::lzw);
    const Bytes packed = ReadWholeFile(folder / "path.tz");
    struct Case {
        const char* name;
        std::string source;
        // A plain function of Reader and target path, so that one loop can count the opens of
        // different calls.
        std::function<tarnzip::FileStats(tarnzip::Reader&, const std::string&)> call;
        Bytes expected;
    } cases[] = {
        {"compress", folder / "plain",
         [](tarnzip::Reader& in, const std::string& out) {
             return tarnzip::compress_file(in, out, tarnzip::Codec::lzw);
         },
         packed},
        {"expand", folder / "path.tz",
         [](tarnzip::Reader& in, const std::string& out) { return tarnzip::expand_file(in, out); }, data},
        {"expand on four threads", folder / "path.tz",
         [](tarnzip::Reader& in, const std::string& out) {
             tarnzip::Options options;
             options.threads = 4;
             return tarnzip::expand_file(in, out, options);
         },
         data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the fault is armed, so this open is not part of the count.
        tarnzip::Reader in(c.source);
        TzArmFault(TZ_FAULT_OPEN, 0, 0);
        const tarnzip::FileStats stats = c.call(in, folder / "out");
        // Saved before ReadWholeFile below, which opens a file of its own.
        const long nOpens = TzFaultCount();
        TzDisarmFault();
        EXPECT_EQ(nOpens, 1) << "the source was opened again";
        EXPECT_EQ(ReadWholeFile(folder / "out"), c.expected);
        EXPECT_EQ(stats.target_size, c.expected.size());
        Bytes piece(10);
        // The call has used up the Reader. A further read must throw and not return 0, which would
        // look like a normal end.
        EXPECT_THROW(in.read(piece.data(), piece.size()), tarnzip::Error) << "a used-up Reader read on";
        // The last case passes Options without replace and would be refused if an earlier output
        // were still there.
        std::filesystem::remove(folder / "out");
    }

    // Another file takes the source's name after the Reader opened it: the
    // file read is transcoded, and the other one is not removed. (Where an
    // open file cannot be renamed, as on Windows, the name stays its own.)
    std::filesystem::copy_file(folder / "path.tz", folder / "moved.tz");
    tarnzip::Reader in(folder / "path.tz");
    std::error_code renamed;
    std::filesystem::rename(folder / "path.tz", folder / "taken.tz", renamed);
    // renamed is an error code, so it tests true when the rename failed. The other file is written
    // just when the name has become free.
    if (!renamed)
        WriteWholeFile(folder / "path.tz", BytesOf("another file"));
    tarnzip::Options removing;
    removing.remove_source = true;
    try {
        tarnzip::expand_file(in, folder / "out", removing);
        // Getting here without an exception is right only if the rename failed, as the name then
        // still belongs to the source, which is removed. After a rename the call must throw with
        // Kept::replaced.
        EXPECT_TRUE(renamed) << "the file under the source's name was taken for the source";
        EXPECT_FALSE(FileExistsUtf8(folder / "path.tz"));
    } catch (const tarnzip::Error& e) {
        EXPECT_FALSE(renamed) << e.what();
        EXPECT_EQ(e.removal().kept, tarnzip::Kept::replaced);
        EXPECT_EQ(ReadWholeFile(folder / "path.tz"), BytesOf("another file"));
    }
    // Holds on both ways: the output is put in place before the removal of the source is refused.
    EXPECT_EQ(ReadWholeFile(folder / "out"), data);

    // Nothing but an unread Reader over a file will do.
    tarnzip::Reader read(folder / "moved.tz");
    Bytes one(1);
    // One byte is enough to make the Reader unfit for as_is and for handing on.
    read.read(one.data(), one.size());
    EXPECT_THROW(read.as_is(), tarnzip::Error);
    ByteSource source {packed};
    // Unread, but with no file behind it, so it is refused for the other reason.
    tarnzip::Reader stream(ReadFrom(source));
    for (tarnzip::Reader* reader : {&read, &stream}) {
        try {
            tarnzip::expand_file(*reader, folder / "never");
            FAIL() << "a Reader that cannot be handed on was";
        } catch (const tarnzip::Error& e) {
            EXPECT_EQ(e.kind(), tarnzip::ErrorKind::invalid_argument);
        }
    }
    EXPECT_FALSE(FileExistsUtf8(folder / "never"));
}

// as_is: a container's own bytes, from a file or a stream, whole or not;
// a container made of them expands back to them, and the source can go.
TEST_F(StreamTest, AsIsGivesTheBytesAsTheyStand)
{
    const Bytes whole = tarnzip::encode(PseudoRandomBytes(150000, 9));
    // The case with the emptied header is meant to exceed 64 KiB, so the test ends here if the
    // input turns out smaller.
    ASSERT_GT(whole.size(), 1u << 16);
    Bytes emptyHeader = whole; // never completed, and longer than a stream keeps at hand
    // Clears both sizes and leaves the magic, so the bytes still look like the start of a
    // container.
    std::fill(emptyHeader.begin() + 8, emptyHeader.begin() + 16, 0);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"whole", whole},
        {"cut in the payload", Bytes(whole.begin(), whole.end() - 100)},
        {"cut in the header", Bytes(whole.begin(), whole.begin() + 11)},
        {"header never completed", emptyHeader},
        {"plain", BytesOf("plain data, as it stands anyway")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(folder / "in.tz", c.bytes);
        {
            // With 5 bytes a call, the 16 bytes of a header need at least four calls. The block
            // closes both Readers before the file is wrapped and removed below.
            ByteSource source {c.bytes, 5};
            tarnzip::Reader fromStream(ReadFrom(source));
            tarnzip::Reader fromPath(folder / "in.tz");
            for (tarnzip::Reader* reader : {&fromStream, &fromPath}) {
                // Has to come before the first read, since a Reader that has given out data
                // refuses it.
                reader->as_is();
                EXPECT_EQ(ReadAll(*reader, 4096), c.bytes);
                // Even the whole container counts as plain data after as_is, and the damaged ones
                // raise no complaint.
                EXPECT_EQ(reader->finish().verdict, tarnzip::Verdict::not_container);
            }
        }
        tarnzip::Reader wrapping(folder / "in.tz");
        wrapping.as_is();
        tarnzip::Options removing;
        removing.remove_source = true;
        // Here remove_source succeeds for damaged containers too: after as_is the source is judged
        // as plain bytes, all of which are in the new container.
        const tarnzip::FileStats stats = tarnzip::compress_file(wrapping, folder / "in.tz.tz", tarnzip::Codec::lzw,
                                                                removing);
        // Both sizes equal the length of the file as it stands; without as_is, data_size would
        // speak of the data inside the container.
        EXPECT_EQ(stats.source_size, c.bytes.size());
        EXPECT_EQ(stats.data_size, c.bytes.size());
        EXPECT_FALSE(FileExistsUtf8(folder / "in.tz"));
        tarnzip::expand_file(folder / "in.tz.tz", folder / "back");
        // One expansion undoes one wrapping: the result is the inner container, damage included,
        // and not its data.
        EXPECT_EQ(ReadWholeFile(folder / "back"), c.bytes);
        // Cleared so that the next case starts without targets of the same names.
        std::filesystem::remove(folder / "in.tz.tz");
        std::filesystem::remove(folder / "back");
    }
}

TEST_F(StreamTest, SameFileIsTheFileTheReaderHasOpen)
{
    WriteWholeFile(folder / "a", BytesOf("a"));
    // The same content as "a", so an answer based on comparing bytes would be wrong here.
    WriteWholeFile(folder / "b", BytesOf("a"));
    std::filesystem::create_hard_link(folder / "a", folder / "hard");
    std::error_code noLinks;
    // The target is relative to the link's own folder. An error is noted and not thrown, and the
    // check of the link is then left out.
    std::filesystem::create_symlink("a", folder / "soft", noLinks);
    tarnzip::Reader in(folder / "a");
    EXPECT_TRUE(in.same_file(folder / "a"));
    // A hard link is a second name of one file, so it counts as the same.
    EXPECT_TRUE(in.same_file(folder / "hard"));
    EXPECT_FALSE(in.same_file(folder / "b"));
    // A missing path gives false and no exception.
    EXPECT_FALSE(in.same_file(folder / "missing"));
    if (!noLinks) {
        EXPECT_FALSE(in.same_file(folder / "soft")) << "a link is a file of its own";
    }
    ByteSource source {BytesOf("a")};
    // A Reader over a stream has no file to compare, so it gives false even where the bytes match.
    EXPECT_FALSE(tarnzip::Reader(ReadFrom(source)).same_file(folder / "a"));
}
