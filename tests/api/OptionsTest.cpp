// Options per call: progress, stop, replace and remove_source, on the file
// functions and the check; two calls at once do not see each other's.
#include "ApiSupport.h"

#include <tarnzip/stream.h>

#include <filesystem>

namespace {

// Checks that what is set in a tarnzip::Options acts on the call it is passed to and on no other.
// The tests hand the same calls different Options and judge them by the callback's record, the
// kind of exception and the state of the folder afterwards. Counting the folder's entries catches
// a leftover file whatever its name. The last test turns to memory: decoding into a buffer the
// caller supplies.
class OptionsTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

TEST_F(OptionsTest, ProgressIsToldToItsOwnCallOnly)
{
    // 3 MiB, large enough for several progress reports.
    const Bytes data = RepetitiveText(3u << 20);
    WriteWholeFile(folder / "a", data);
    std::vector<std::pair<uint64_t, uint64_t>> told;
    tarnzip::Options options;
    // Held by reference, so the record can be cleared and the same Options used again for the
    // check below.
    options.progress = [&](uint64_t done, uint64_t total) { told.push_back({done, total}); };
    tarnzip::compress_file(folder / "a", folder / "a.tz", tarnzip::Codec::lzw, options);
    ASSERT_GE(told.size(), 3u); // a block at a time
    // Strictly greater: a report that repeats the previous count would fail.
    for (size_t i = 1; i < told.size(); ++i)
        EXPECT_GT(told[i].first, told[i - 1].first);
    EXPECT_EQ(told.back().first, data.size());
    EXPECT_EQ(told.back().second, data.size());

    // A call without a callback, and the old calls, tell nobody.
    const size_t nTold = told.size();
    tarnzip::expand_file(folder / "a.tz", folder / "b", tarnzip::Options());
    tarnzip::expand_file(folder / "a.tz", folder / "c");
    EXPECT_EQ(told.size(), nTold);

    told.clear();
    EXPECT_TRUE(tarnzip::check(folder / "a.tz", options).whole());
    ASSERT_FALSE(told.empty());
    // The check counts expanded data, so it ends at the data's size and not at the smaller size of
    // the container.
    EXPECT_EQ(told.back().first, data.size());
}

TEST_F(OptionsTest, AStopLeavesNothingBehind)
{
    // 5 MiB, so that work remains after the first block, when the stop is asked for.
    const Bytes data = PseudoRandomBytes(5u << 20, 11);
    WriteWholeFile(folder / "a", data);
    tarnzip::Options replacing;
    replacing.replace = true;
    tarnzip::compress_file(folder / "a", folder / "a.tz", tarnzip::Codec::lzw, replacing);
    struct Case {
        const char* name;
        std::function<void(const tarnzip::Options&)> call;
        bool bStopFirst = false; // the threads tell no progress before the end
    } cases[] = {
        {"compress",
         [&](const tarnzip::Options& o) {
             tarnzip::compress_file(folder / "a", folder / "out", tarnzip::Codec::lzw, o);
         }},
        {"expand", [&](const tarnzip::Options& o) { tarnzip::expand_file(folder / "a.tz", folder / "out", o); }},
        {"expand on threads",
         [&](tarnzip::Options o) {
             // This case takes its Options by value in order to set the thread count on its own
             // copy.
             o.threads = 4;
             tarnzip::expand_file(folder / "a.tz", folder / "out", o);
         },
         true},
        {"check", [&](const tarnzip::Options& o) { tarnzip::check(folder / "a.tz", o); }},
        {"reader",
         [&](const tarnzip::Options& o) {
             tarnzip::Reader reader(folder / "a.tz", o);
             std::vector<char> piece(1 << 20);
             // The loop ends when read gives 0 or throws; a stop has to come out as the exception.
             while (reader.read(piece.data(), piece.size())) {}
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case: a stop already requested would end the next call before its own
        // progress could ask for one.
        tarnzip::Options options;
        // Stopped from the progress of the first block, as another thread would.
        options.progress = [&](uint64_t, uint64_t) { options.stop.request_stop(); };
        if (c.bStopFirst)
            options.stop.request_stop();
        try {
            c.call(options);
            FAIL() << "not stopped";
        } catch (const tarnzip::Error& e) {
            EXPECT_EQ(e.kind(), tarnzip::ErrorKind::stopped) << e.what();
        }
        EXPECT_FALSE(FileExistsUtf8(folder / "out"));
        // The two entries are "a" and "a.tz". A temporary file left by the stopped call would make
        // a third.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
    }
    // The token stopped only its own calls.
    EXPECT_NO_THROW(tarnzip::expand_file(folder / "a.tz", folder / "out"));
}

TEST_F(OptionsTest, AnExistingTargetIsKeptUnlessReplaceIsSet)
{
    WriteWholeFile(folder / "a", BytesOf("new content"));
    WriteWholeFile(folder / "a.tz", BytesOf("old"));
    try {
        // Passing Options, even default ones, protects an existing target.
        tarnzip::compress_file(folder / "a", folder / "a.tz", tarnzip::Codec::lzw, tarnzip::Options());
        FAIL();
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::exists);
        EXPECT_EQ(e.path(), folder / "a.tz");
        // remove_source was not set, so there is no kept source to report.
        EXPECT_EQ(e.removal().kept, tarnzip::Kept::none);
    }
    EXPECT_EQ(ReadWholeFile(folder / "a.tz"), BytesOf("old"));
    // The refused call must not leave a temporary file beside the two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
    tarnzip::Options replacing;
    replacing.replace = true;
    tarnzip::compress_file(folder / "a", folder / "a.tz", tarnzip::Codec::lzw, replacing);
    EXPECT_EQ(tarnzip::decode(ReadWholeFile(folder / "a.tz")), BytesOf("new content"));
}

TEST_F(OptionsTest, RemoveSourceOnlyAfterAWholeSourceIsInPlace)
{
    const Bytes data = RepetitiveText(50000);
    tarnzip::Options removing;
    removing.remove_source = true;

    WriteWholeFile(folder / "a", data);
    tarnzip::compress_file(folder / "a", folder / "a.tz", tarnzip::Codec::lzw, removing);
    EXPECT_FALSE(FileExistsUtf8(folder / "a"));
    // replace is not set here. It works because the compression above removed "a" and so freed the
    // name.
    tarnzip::expand_file(folder / "a.tz", folder / "a", removing);
    EXPECT_FALSE(FileExistsUtf8(folder / "a.tz"));
    EXPECT_EQ(ReadWholeFile(folder / "a"), data);

    // A container with bytes after its payload expands, but fails the
    // check: it is kept.
    Bytes longer = tarnzip::encode(data);
    // The header still declares the old payload size, so expansion has what it needs and the check
    // finds 1 byte too many.
    longer.push_back(7);
    WriteWholeFile(folder / "long.tz", longer);
    try {
        // Throws although the expanded file is complete and in place, as the last line shows. An
        // exception with remove_source set therefore does not mean that there is no output.
        tarnzip::expand_file(folder / "long.tz", folder / "long", removing);
        FAIL();
    } catch (const tarnzip::Error& e) {
        EXPECT_EQ(e.kind(), tarnzip::ErrorKind::read);
        EXPECT_NE(std::string(e.what()).find("payload continues"), std::string::npos) << e.what();
        // Why it was kept, for a caller's own words.
        EXPECT_EQ(e.removal().kept, tarnzip::Kept::damaged);
        EXPECT_EQ(e.removal().check_reason, "payload continues past the declared size (1 byte more)");
        EXPECT_EQ(e.removal().kept_as, "");
    }
    EXPECT_TRUE(FileExistsUtf8(folder / "long.tz"));
    EXPECT_EQ(ReadWholeFile(folder / "long"), data);
}

TEST_F(OptionsTest, DecodeIntoACallersBuffer)
{
    const Bytes data = RepetitiveText(123457);
    for (tarnzip::Codec codec : BuiltCodecs()) {
        SCOPED_TRACE(NameOf(codec));
        const Bytes packed = tarnzip::encode(data, codec);
        const tarnzip::Header header = tarnzip::read_header(packed.data(), packed.size());
        EXPECT_EQ(header.codec, codec);
        EXPECT_EQ(header.data_size, data.size());
        // One byte of room too many, filled with 0xEE: decode must return the data's size and
        // leave the last byte alone.
        std::vector<uint8_t> out(header.data_size + 1, 0xEE);
        EXPECT_EQ(tarnzip::decode(packed.data(), packed.size(), out.data(), out.size()), data.size());
        EXPECT_EQ(Bytes(out.begin(), out.end() - 1), data);
        EXPECT_EQ(out.back(), 0xEE);
        try {
            // One byte too few must be refused, not answered with part of the data.
            tarnzip::decode(packed.data(), packed.size(), out.data(), data.size() - 1);
            FAIL() << "decoded past the room given";
        } catch (const tarnzip::Error& e) {
            EXPECT_EQ(e.kind(), tarnzip::ErrorKind::invalid_argument);
        }
    }
    // Any contiguous bytes are taken.
    const std::string text = "text";
    EXPECT_EQ(tarnzip::decode(tarnzip::encode(text)), BytesOf(text));
}

} // namespace
