// The LZW codec: exact payloads, any split of writes and reads, widths and
// resets, and corrupt streams.
#include "TestSupport.h"

#include "codec/LzwFile.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

Bytes Header(const Bytes& file)
{
    return Bytes(file.begin(), file.begin() + std::min<size_t>(16, file.size()));
}

Bytes PayloadOf(const Bytes& file)
{
    return file.size() > 16 ? Bytes(file.begin() + 16, file.end()) : Bytes();
}

// Compresses data given in calls of the sizes the splitter returns.
Bytes Compress(const ScratchFolder& folder, const Bytes& data, const std::function<size_t(size_t)>& split = nullptr)
{
    TzString path = folder.Wide("out.lzw");
    CLzwFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    size_t nDone = 0;
    size_t nCall = 0;
    while (nDone < data.size()) {
        size_t n = split ? std::min(split(nCall++), data.size() - nDone) : data.size();
        file.WriteData(data.data() + nDone, (UINT)n);
        nDone += n;
    }
    file.Close();
    return ReadWholeFile(folder / "out.lzw");
}

// Expands a container asking for chunks of the sizes the splitter returns,
// up to nWant bytes or the end of the stream.
Bytes Expand(const ScratchFolder& folder, const Bytes& container, size_t nWant,
             const std::function<size_t(size_t)>& split = nullptr)
{
    WriteWholeFile(folder / "in.lzw", container);
    TzString path = folder.Wide("in.lzw");
    CLzwFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    Bytes out;
    size_t nCall = 0;
    while (out.size() < nWant) {
        size_t n = split ? std::min(split(nCall++), nWant - out.size()) : nWant - out.size();
        Bytes chunk(n);
        UINT nGot = file.Read(chunk.data(), (UINT)n);
        out.insert(out.end(), chunk.begin(), chunk.begin() + nGot);
        if (nGot < n)
            break;
    }
    return out;
}

Bytes Container(const Bytes& payload, UINT nSize)
{
    Bytes file = BytesOf("**++LZW ");
    for (UINT n : {nSize, (UINT)payload.size()})
        for (int i = 0; i < 4; ++i)
            file.push_back((uint8_t)(n >> (8 * i)));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

TEST(LzwFileTest, PayloadsMatchTheFormatExamples)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        Bytes input;
        Bytes payload;
    } cases[] = {
        {"empty", {}, {0x00, 0x40}},
        {"abc", BytesOf("abc"), {0x30, 0x98, 0x8C, 0x70}},
        {"aaaa", BytesOf("aaaa"), {0x30, 0xC0, 0xCC, 0x30}},
    };
    for (const Case& c : cases) {
        Bytes file = Compress(folder, c.input);
        EXPECT_EQ(PayloadOf(file), c.payload) << c.name << ": " << HexOf(file);
        EXPECT_EQ(Header(file), Header(Container(c.payload, (UINT)c.input.size()))) << c.name;
        // The end code may be cut short, so readers ask for the header's size.
        EXPECT_EQ(Expand(folder, file, c.input.size()), c.input) << c.name;
    }
    Bytes abc = Compress(folder, BytesOf("abc"));
    EXPECT_EQ(abc,
              Bytes({0x2A, 0x2A, 0x2B, 0x2B, 0x4C, 0x5A, 0x57, 0x20, 3, 0, 0, 0, 4, 0, 0, 0, 0x30, 0x98, 0x8C, 0x70}));
}

TEST(LzwFileTest, AnySplitOfWritesGivesTheSamePayload)
{
    ScratchFolder folder;
    Bytes data = RepetitiveText(200000);
    Bytes one = Compress(folder, data);
    std::function<size_t(size_t)> splits[] = {
        [](size_t) { return (size_t)1; },
        [](size_t i) { return i % 3 == 0 ? (size_t)0 : (size_t)7; },
        [](size_t i) { return (size_t)(i * 7919 % 65536 + 1); },
    };
    for (auto& split : splits)
        EXPECT_EQ(Compress(folder, data, split), one);
}

TEST(LzwFileTest, AnySplitOfReadsGivesTheBytesOfOneRead)
{
    ScratchFolder folder;
    // Long strings make reads end inside a string and just after one.
    Bytes data = RepetitiveText(150000);
    Bytes zeros(70000, 0);
    data.insert(data.end(), zeros.begin(), zeros.end());
    Bytes file = Compress(folder, data);
    EXPECT_EQ(Expand(folder, file, data.size()), data);
    std::function<size_t(size_t)> splits[] = {
        [](size_t) { return (size_t)1; },
        [](size_t i) { return (size_t)(i % 5 + 1); },
        [](size_t i) { return (size_t)(i * 104729 % 40000 + 1); },
    };
    for (auto& split : splits)
        EXPECT_EQ(Expand(folder, file, data.size(), split), data);
}

TEST(LzwFileTest, IncompressibleInputPassesSeveralResets)
{
    ScratchFolder folder;
    Bytes data = PseudoRandomBytes(300000, 42);
    Bytes file = Compress(folder, data);
    EXPECT_GT(PayloadOf(file).size(), data.size());
    EXPECT_EQ(Expand(folder, file, data.size()), data);
}

TEST(LzwFileTest, WidthsStepUpAndResetFollowsCode32767)
{
    // Random bytes make a new dictionary entry for almost every byte, so
    // the widen and reset codes appear at known places. Decode the payload
    // independently and check where they fall.
    ScratchFolder folder;
    Bytes data = PseudoRandomBytes(70000, 3);
    Bytes payload = PayloadOf(Compress(folder, data));
    size_t nBit = 0;
    auto take = [&](int nBits) {
        UINT v = 0;
        for (int i = 0; i < nBits; ++i, ++nBit) {
            size_t nByte = nBit / 8;
            int bit = nByte < payload.size() ? (payload[nByte] >> (7 - nBit % 8)) & 1 : 1;
            v = (v << 1) | (UINT)bit;
        }
        return v;
    };
    int nWidth = 9;
    // The encoder gives out code 259 as it writes its first code, and one
    // more code with every code after that.
    UINT nAssigned = 259;
    std::vector<int> widensAt;
    bool bReset = false;
    take(9);
    while (!bReset) {
        UINT code = take(nWidth);
        ASSERT_NE(code, LZW_CODE_END) << "the reset must come before the end";
        if (code == LZW_CODE_WIDEN) {
            EXPECT_EQ(nAssigned, (UINT)(1u << nWidth) - 1) << "widen follows the code that created entry 2^n-1";
            widensAt.push_back(nWidth);
            ++nWidth;
        } else if (code == LZW_CODE_RESET) {
            EXPECT_EQ(nAssigned, LZW_MAX_CODE);
            EXPECT_EQ(nWidth, 15);
            bReset = true;
        } else {
            ++nAssigned;
        }
    }
    EXPECT_EQ(widensAt, std::vector<int>({9, 10, 11, 12, 13, 14}));
    EXPECT_LT(take(9), 256u) << "after a reset the next code is a 9-bit byte";
}

// Streams that break the rules: the decoder stops with what it delivered
// and never leaves its arrays (the sanitizer build checks the latter).
TEST(LzwFileTest, CorruptStreamsEndTheReadSafely)
{
    ScratchFolder folder;
    auto pack = [](const std::vector<std::pair<UINT, int>>& codes) {
        Bytes out;
        uint64_t acc = 0;
        int n = 0;
        for (auto& [code, bits] : codes) {
            acc = (acc << bits) | code;
            n += bits;
            while (n >= 8) {
                n -= 8;
                out.push_back((uint8_t)(acc >> n));
            }
        }
        if (n)
            out.push_back((uint8_t)(acc << (8 - n)));
        return out;
    };
    struct Case {
        const char* name;
        Bytes payload;
        Bytes expected;
    } cases[] = {
        {"code above the next code", pack({{'a', 9}, {'b', 9}, {300, 9}}), BytesOf("ab")},
        {"first code of a run not a byte", pack({{400, 9}}), {}},
        {"widen past 15 bits",
         pack({{'x', 9}, {257, 9}, {257, 10}, {257, 11}, {257, 12}, {257, 13}, {257, 14}, {257, 15}}), BytesOf("x")},
        {"reset then garbage", pack({{'q', 9}, {258, 9}, {511, 9}}), BytesOf("q")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(folder, Container(c.payload, 1000), 1000), c.expected) << c.name;

    // All-ones past the end of a truncated stream.
    Bytes data = RepetitiveText(20000);
    Bytes file = Compress(folder, data);
    file.resize(16 + PayloadOf(file).size() / 2);
    Bytes partial = Expand(folder, file, data.size());
    EXPECT_LT(partial.size(), data.size());
}

TEST(LzwFileTest, RoundTripsRealFiles)
{
    ScratchFolder folder;
    const std::pair<const char*, Bytes> files[] = {{"executable", TestProgramBytes()}, {"text", RepositoryText()}};
    for (auto [name, data] : files) {
        if (data.empty())
            continue;
        if (data.size() > 3000000)
            data.resize(3000000);
        Bytes file = Compress(folder, data);
        EXPECT_EQ(Expand(folder, file, data.size()), data) << name;
    }
}

} // namespace
