// encode and decode: the bytes of the file functions, without a file.
#include "ApiSupport.h"

namespace {

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> Samples()
{
    return {
        {"empty", {}},
        {"one byte", Bytes(1, 'q')},
        {"random, a buffer and a byte", PseudoRandomBytes(32001, 11)},
        // More than one transfer block: the file functions move it in
        // several calls, encode in one.
        {"text of 1.1 MB", RepetitiveText(1100000)},
    };
}

class MemoryFunctionsTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

// The container from compress_file is the reference: encode must produce it byte for byte, and
// decode and expand_file must both lead back to the sample. The rounds write over the same files,
// so a target that kept the tail of a longer predecessor would fail the comparison.
TEST_F(MemoryFunctionsTest, EncodeAndDecodeGiveTheBytesOfTheFileFunctions)
{
    for (tarnzip::Codec codec : BuiltCodecs())
        for (const Sample& sample : Samples()) {
            SCOPED_TRACE(NameOf(codec) + ", " + sample.name);
            WriteWholeFile(folder / "plain", sample.data);
            tarnzip::compress_file(folder / "plain", folder / "packed", codec);
            const Bytes container = ReadWholeFile(folder / "packed");
            EXPECT_EQ(tarnzip::encode(sample.data, codec), container);
            EXPECT_EQ(tarnzip::decode(container), sample.data);
            tarnzip::expand_file(folder / "packed", folder / "back");
            EXPECT_EQ(ReadWholeFile(folder / "back"), sample.data);
        }
}

// Both ways must end alike, with the same kind of error or the same bytes. The test doesn't demand
// that each damaged input is refused.
TEST_F(MemoryFunctionsTest, DecodeFailsWhereExpandFileFails)
{
    for (tarnzip::Codec codec : BuiltCodecs()) {
        // Codec none writes no header, so there is none to damage.
        if (codec == tarnzip::Codec::none)
            continue;
        const Bytes whole = tarnzip::encode(RepetitiveText(100000), codec);
        std::vector<std::pair<std::string, Bytes>> damaged;
        // 8 leaves the bare magic, 10 half of the data size, 12 the whole of it, 15 a header one
        // byte short, 16 the header alone and 17 one byte of payload.
        for (size_t nCut : {(size_t)8, (size_t)10, (size_t)12, (size_t)15, (size_t)16, (size_t)17, whole.size() / 2,
                            whole.size() - 1})
            damaged.push_back({"cut to " + std::to_string(nCut), Bytes(whole.begin(), whole.begin() + nCut)});
        Bytes claimsMore = whole;
        // 100000 is 0x186A0 with its lowest byte first, so byte 8 goes from A0 to A1 without a
        // carry and the header claims 100001.
        ++claimsMore[8];
        damaged.push_back({"header claims a byte more", claimsMore});
        Bytes unpatched = whole;
        std::fill(unpatched.begin() + 8, unpatched.begin() + 16, 0);
        damaged.push_back({"header never patched", unpatched});
        Bytes noData = unpatched;
        noData[12] = 1;
        damaged.push_back({"data size 0", noData});
        for (const auto& [name, bytes] : damaged) {
            SCOPED_TRACE(NameOf(codec) + ", " + name);
            WriteWholeFile(folder / "damaged", bytes);
            Outcome onFile = OutcomeOf([&] {
                // A failure throws past the read below, so an out file left by an earlier round
                // isn't taken for the result.
                tarnzip::expand_file(folder / "damaged", folder / "out");
                return ReadWholeFile(folder / "out");
            });
            // A lambda can't capture a structured binding in C++17, so bytes goes in under a name
            // of its own.
            Outcome inMemory = OutcomeOf([&data = bytes] { return tarnzip::decode(data); });
            EXPECT_EQ(inMemory, onFile);
        }
    }
    // Past its end a stream reads as 1 bits; for LZW those make a code that
    // is not defined yet, so a header with nothing behind it fails.
    Bytes header = tarnzip::encode(BytesOf("abc"));
    // Drops the payload and keeps the header, which still declares 3 bytes.
    header.resize(16);
    Outcome headerOnly = OutcomeOf([&] { return tarnzip::decode(header); });
    EXPECT_TRUE(headerOnly.bFailed && headerOnly.kind == tarnzip::ErrorKind::read) << headerOnly;
}

TEST_F(MemoryFunctionsTest, PlainDataIsItsOwnContainer)
{
    const Bytes text = BytesOf("no magic here, just data");
    EXPECT_EQ(tarnzip::encode(text, tarnzip::Codec::none), text);
    EXPECT_EQ(tarnzip::decode(text), text);
    EXPECT_EQ(tarnzip::decode(Bytes()), Bytes());
    EXPECT_EQ(tarnzip::decode(BytesOf("**++LZ")), BytesOf("**++LZ")) << "too short for a magic";
}

TEST_F(MemoryFunctionsTest, EncodeTakesTheBytesAsTheyAre)
{
    // A container given to encode is data, where compress_file would
    // expand it first.
    const Bytes text = RepetitiveText(5000);
    const Bytes container = tarnzip::encode(text);
    const Bytes nested = tarnzip::encode(container);
    EXPECT_EQ(tarnzip::decode(nested), container);
    WriteWholeFile(folder / "packed", container);
    // Expands the container to the 5000 bytes of text and packs those again with the same default
    // codec, which gives the same container.
    tarnzip::compress_file(folder / "packed", folder / "again");
    EXPECT_EQ(ReadWholeFile(folder / "again"), container) << "the file function compresses the content";
}

TEST_F(MemoryFunctionsTest, BadArgumentsAreRefused)
{
    // Returns the kind as a number so that -1 can stand for a call that threw nothing. A bad
    // argument concerns no file, so the error must carry neither a path nor a system error.
    const auto kindOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const tarnzip::Error& e) {
            EXPECT_TRUE(e.path().empty());
            EXPECT_EQ(e.os_error(), 0);
            return static_cast<int>(e.kind());
        }
        return -1;
    };
    const int nInvalid = static_cast<int>(tarnzip::ErrorKind::invalid_argument);
    // Null is refused with a nonzero count; BuiltCodecs relies on null with a count of 0 being
    // accepted.
    EXPECT_EQ(kindOf([] { tarnzip::encode(nullptr, 3); }), nInvalid);
    EXPECT_EQ(kindOf([] { tarnzip::decode(nullptr, 3); }), nInvalid);
    EXPECT_EQ(kindOf([] { tarnzip::encode(BytesOf("x"), static_cast<tarnzip::Codec>(7)); }), nInvalid);
    EXPECT_EQ(kindOf([] { tarnzip::encode(BytesOf("x"), static_cast<tarnzip::Codec>(-2)); }), nInvalid);
}

} // namespace
