// The LZSS codec: exact payloads, the encoder's matches against a plain
// model of its tree, any split of writes and reads, window wrap, damaged
// streams and the header patch.
#include "CodecRoundTrip.h"

#include "codec/CompressedFileFactory.h"
#include "codec/LzssFile.h"

#include <cstdio>
#include <memory>
#include <random>

namespace {

// The encoder written the slow, obvious way: every index reduced modulo
// 4096, strings compared byte by byte, all input in one piece. Slot 0 is an
// ordinary node here too, so links of 0 write into it exactly as in the
// codec. The payload ends with the whole bytes of the end token.
class CLzssModel {
public:
    Bytes Encode(const Bytes& in)
    {
        CBitPacker bits;
        size_t nIn = 0;
        int nFilled = 0;
        while (nFilled < 17 && nIn < in.size())
            m_window[++nFilled] = in[nIn++];
        int nLookAhead = nFilled, nCur = 1, nMatchLength = 0, nMatchPos = 0;
        for (Node& node : m_tree)
            node = {0, 0, 0};
        m_tree[4096].nLarger = 1;
        m_tree[1].nParent = 4096;
        while (nLookAhead > 0) {
            nMatchLength = std::min(nMatchLength, nLookAhead);
            int nReplace = 1;
            if (nMatchLength <= 1) {
                bits.Put(1, 1);
                bits.Put(m_window[nCur], 8);
            } else {
                bits.Put(0, 1);
                bits.Put((uint32_t)nMatchPos, 12);
                bits.Put((uint32_t)nMatchLength - 2, 4);
                nReplace = nMatchLength;
            }
            for (int k = 0; k < nReplace; ++k) {
                Remove((nCur + 17) % 4096);
                if (nIn < in.size())
                    m_window[(nCur + 17) % 4096] = in[nIn++];
                else
                    --nLookAhead;
                nCur = (nCur + 1) % 4096;
                if (nLookAhead)
                    nMatchLength = Insert(nCur, nMatchPos);
            }
        }
        bits.Put(0, 13);
        return bits.Take(false);
    }

private:
    struct Node {
        uint32_t nParent, nSmaller, nLarger;
    };

    int Insert(uint32_t nNew, int& nMatchPos)
    {
        if (nNew == 0)
            return 0;
        uint32_t nTest = m_tree[4096].nLarger;
        int nBest = 0;
        for (;;) {
            int i = 0, nDelta = 0;
            for (; i < 17; ++i)
                if ((nDelta = m_window[(nNew + i) % 4096] - m_window[(nTest + i) % 4096]) != 0)
                    break;
            if (i >= nBest) {
                nBest = i;
                nMatchPos = (int)nTest;
                if (i == 17) {
                    Substitute(nTest, nNew);
                    return 17;
                }
            }
            uint32_t& nChild = nDelta >= 0 ? m_tree[nTest].nLarger : m_tree[nTest].nSmaller;
            if (nChild == 0) {
                nChild = nNew;
                m_tree[nNew] = {nTest, 0, 0};
                return nBest;
            }
            nTest = nChild;
        }
    }
    void Remove(uint32_t p)
    {
        if (m_tree[p].nParent == 0)
            return;
        if (m_tree[p].nLarger == 0) {
            Splice(p, m_tree[p].nSmaller);
        } else if (m_tree[p].nSmaller == 0) {
            Splice(p, m_tree[p].nLarger);
        } else {
            uint32_t r = m_tree[p].nSmaller;
            while (m_tree[r].nLarger != 0)
                r = m_tree[r].nLarger;
            Remove(r);
            Substitute(p, r);
        }
    }
    void Splice(uint32_t nOld, uint32_t nNew)
    {
        uint32_t P = m_tree[nOld].nParent;
        m_tree[nNew].nParent = P;
        (m_tree[P].nLarger == nOld ? m_tree[P].nLarger : m_tree[P].nSmaller) = nNew;
        m_tree[nOld].nParent = 0;
    }
    void Substitute(uint32_t nOld, uint32_t nNew)
    {
        uint32_t P = m_tree[nOld].nParent;
        (m_tree[P].nSmaller == nOld ? m_tree[P].nSmaller : m_tree[P].nLarger) = nNew;
        m_tree[nNew] = m_tree[nOld];
        m_tree[m_tree[nNew].nSmaller].nParent = nNew;
        m_tree[m_tree[nNew].nLarger].nParent = nNew;
        m_tree[nOld].nParent = 0;
    }

    uint8_t m_window[4096] = {};
    Node m_tree[4097];
};

Bytes Compress(const Bytes& data, const CallSizes& split = nullptr)
{
    return CompressInCalls<CLzssFile>(data, split);
}

Bytes Expand(const Bytes& container, size_t nWant, const CallSizes& split = nullptr)
{
    return ExpandInCalls<CLzssFile>(container, nWant, split);
}

// Data with long copies, short copies, literals and runs of zeros.
Bytes MixedData(size_t nText)
{
    Bytes data = RepetitiveText(nText);
    Bytes zeros(9000, 0);
    Bytes noise = PseudoRandomBytes(5000, 11);
    data.insert(data.begin() + (long)(nText / 3), zeros.begin(), zeros.end());
    data.insert(data.begin() + (long)(nText / 2), noise.begin(), noise.end());
    return data;
}

// Runs of random lengths over nValues byte values. On such data the encoder
// now and then removes position 0 while slot 0 holds a stale parent, or
// relies on the parent that an earlier substitution wrote into slot 0: both
// cut links that later searches would have followed and change the payload.
Bytes RandomRuns(size_t nCount, uint32_t nSeed, int nValues, int nRunPercent)
{
    std::mt19937 rng(nSeed);
    Bytes data(nCount);
    uint8_t nValue = 0;
    for (uint8_t& b : data) {
        if ((int)(rng() % 100) >= nRunPercent)
            nValue = (uint8_t)(rng() % (uint32_t)nValues);
        b = nValue;
    }
    return data;
}

TEST(LzssFileTest, PayloadsMatchTheFormatExamples)
{
    struct Case {
        const char* name;
        Bytes input;
        Bytes payload;
    } cases[] = {
        {"empty", {}, {0x00}},
        {"one byte", BytesOf("a"), {0xB0, 0x80}},
        {"three literals", BytesOf("abc"), {0xB0, 0xD8, 0xAC, 0x60, 0x00}},
        {"seventeen a", Bytes(17, 'a'), {0xB0, 0x80, 0x07, 0x80}},
        {"four a", Bytes(4, 'a'), {0xB0, 0x80, 0x04, 0x40}},
    };
    for (const Case& c : cases) {
        Bytes file = Compress(c.input);
        EXPECT_EQ(file, Container(COMPRESS_LZSS, c.payload, (uint32_t)c.input.size())) << c.name << ": " << HexOf(file);
        EXPECT_EQ(Expand(file, c.input.size()), c.input) << c.name;
    }

    // The same on disk, through the header patch of a real file.
    ScratchFolder folder;
    TzString path = folder.Wide("abc.lzss");
    CLzssFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.WriteData(BytesOf("abc").data(), 3);
    file.Close();
    EXPECT_EQ(ReadWholeFile(folder / "abc.lzss"), Bytes({0x2A, 0x2A, 0x2B, 0x2B, 0x4C, 0x5A, 0x53, 0x53, 3,    0,   0,
                                                         0,    5,    0,    0,    0,    0xB0, 0xD8, 0xAC, 0x60, 0x00}));
}

// Which matches the encoder finds depends on every step of its tree,
// including the writes into slot 0; past the first 4096 bytes a deviation
// shows in the payload.
TEST(LzssFileTest, EncoderFindsTheMatchesOfThePlainModel)
{
    Bytes sparse(120000, 0);
    for (size_t i = 0; i < sparse.size(); i += 1 + i % 37)
        sparse[i] = (uint8_t)(i % 3);
    Bytes binary = SliceOf(TestProgramBytes(), 600000);
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"text", RepetitiveText(150000)},
        {"mixed", MixedData(60000)},
        {"random", PseudoRandomBytes(40000, 5)},
        {"zeros", Bytes(50000, 0)},
        {"sparse", sparse},
        {"runs", RandomRuns(150000, 3, 256, 80)},
        {"runs of few values", RandomRuns(100000, 1, 8, 90)},
        {"binary", binary},
        {"window less one", RepetitiveText(4095)},
        {"window", RepetitiveText(4096)},
        {"window and look-ahead", RepetitiveText(4096 + 17)},
        {"two windows and one", RepetitiveText(8193)},
    };
    for (const Case& c : cases) {
        if (c.input.empty())
            continue;
        Bytes expected = CLzssModel().Encode(c.input);
        Bytes file = Compress(c.input);
        EXPECT_TRUE(PayloadOf(file) == expected)
            << c.name << ": " << PayloadOf(file).size() << " bytes, model " << expected.size();
    }
}

TEST(LzssFileTest, AnySplitOfWritesGivesThePayloadOfOneCall)
{
    const CallSizes splits[] = {
        [](size_t) { return (size_t)1; },
        [](size_t i) { return i == 0 ? (size_t)16 : (size_t)100000; },
        [](size_t i) { return i == 0 ? (size_t)17 : (size_t)5; },
        [](size_t i) { return i % 2 ? (size_t)0 : (size_t)7; },
        [](size_t i) { return (size_t)(i * 7919 % 20000 + 1); },
    };
    for (const Bytes& data : {MixedData(40000), BytesOf("abc"), Bytes(17, 'q'), RepetitiveText(18)}) {
        Bytes one = Compress(data);
        for (size_t s = 0; s < std::size(splits); ++s)
            EXPECT_EQ(Compress(data, splits[s]), one) << data.size() << " bytes, split " << s;
    }
}

TEST(LzssFileTest, AnySplitOfReadsGivesTheBytesOfOneRead)
{
    Bytes data = MixedData(60000);
    Bytes file = Compress(data);
    ASSERT_EQ(Expand(file, data.size()), data);
    const CallSizes splits[] = {
        [](size_t) { return (size_t)1; },
        [](size_t) { return (size_t)3; }, // ends inside most copies
        [](size_t i) { return (size_t)(i % 17 + 1); },
        [](size_t i) { return (size_t)(i * 104729 % 30000 + 1); },
    };
    for (size_t s = 0; s < std::size(splits); ++s)
        EXPECT_TRUE(Expand(file, data.size(), splits[s]) == data) << "split " << s;
}

TEST(LzssFileTest, TokensStartingAtPositionZeroAreLiterals)
{
    // In this text nearly every place has a match of 2 or more, so only the
    // rule makes the tokens that start at position 0 literals.
    Bytes payload = PayloadOf(Compress(RepetitiveText(400000)));
    size_t nBit = 0;
    auto take = [&](int nBits) {
        uint32_t v = 0;
        for (int i = 0; i < nBits; ++i, ++nBit)
            v = (v << 1) | ((payload[nBit / 8] >> (7 - nBit % 8)) & 1u);
        return v;
    };
    uint32_t nPos = 1;
    int nWrapLiterals = 0;
    while (nBit + 17 <= payload.size() * 8) {
        bool bLiteral = take(1) == 1;
        uint32_t nLength = 1;
        if (bLiteral) {
            take(8);
        } else {
            if (take(12) == 0)
                break;
            nLength = take(4) + 2;
        }
        if (nPos == 0) {
            EXPECT_TRUE(bLiteral) << "copy at position 0, bit " << nBit;
            ++nWrapLiterals;
        }
        nPos = (nPos + nLength) % 4096;
    }
    EXPECT_GE(nWrapLiterals, 1) << "no token started at position 0";
}

TEST(LzssFileTest, CopiesReadEachByteBeforeTheNextIsWritten)
{
    CBitPacker bits;
    bits.Put(0x100 | 'x', 9);
    // From one position behind: the copy repeats the byte it writes.
    bits.Put(1, 13);
    bits.Put(15, 4);
    // From a place never written: zeros.
    bits.Put(4000, 13);
    bits.Put(1, 4);
    // Two places behind: 0 y, then a copy of 5 that extends the pair.
    bits.Put(0x100 | 'y', 9);
    bits.Put(21, 13);
    bits.Put(3, 4);
    bits.Put(0, 13);
    Bytes expected(18, 'x');
    expected.insert(expected.end(), {0, 0, 0, 'y'});
    expected.insert(expected.end(), {0, 'y', 0, 'y', 0});
    Bytes file = Container(COMPRESS_LZSS, bits.Take(true), 100);
    EXPECT_EQ(Expand(file, 100), expected);
    EXPECT_EQ(Expand(file, 100, [](size_t) { return (size_t)2; }), expected);
}

// A stream that stops before its end token goes on with FF literals.
TEST(LzssFileTest, StreamCutBeforeItsEndTokenGoesOnWithFfLiterals)
{
    Bytes cut = Container(COMPRESS_LZSS, {0xB0}, 5);
    EXPECT_EQ(Expand(cut, 5), Bytes({0x61, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(LzssFileTest, RoundTripsRealAndGeneratedFiles)
{
    Bytes allValues;
    for (int r = 0; r < 300; ++r)
        for (int b = 0; b < 256; ++b)
            allValues.push_back((uint8_t)(b * (r % 7 + 1)));
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"binary", SliceOf(TestProgramBytes(), 3000000)},
        {"text", SliceOf(RepositoryText(), 1000000)},
        {"all byte values", allValues},
        {"long run", Bytes(1000000, 'z')},
        {"random", PseudoRandomBytes(300000, 9)},
    };
    for (const Case& c : cases) {
        if (c.input.empty())
            continue;
        Bytes file = Compress(c.input);
        EXPECT_TRUE(Expand(file, c.input.size()) == c.input) << c.name;
    }
}

} // namespace
