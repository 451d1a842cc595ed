// CContainerCheck: whole containers of every codec pass, and each kind of
// damage is found with what it is.
#include "CodecRoundTrip.h"

#include "codec/ContainerCheck.h"
#include "codec/HuffmanFile.h"
#include "codec/LzssFile.h"
#include "codec/LzwFile.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Damages compressed containers in known ways and checks that CContainerCheck returns a fitting
// verdict for each. Samples are compressed by each of three codecs, passed through a table of
// damage functions, written to a scratch file and run through a fresh check. A second test
// collects the expanded data through a callback and compares it with the input, for whole
// containers and for one whose header declares too much. The last test covers files that are not
// containers or do not exist.
Bytes CompressAs(int nType, const Bytes& data)
{
    switch (nType) {
    case COMPRESS_HUFFMAN:
        return CompressInCalls<CHuffmanFile>(data);
    case COMPRESS_LZSS:
        return CompressInCalls<CLzssFile>(data);
    default:
        return CompressInCalls<CLzwFile>(data);
    }
}

// Reads a 32-bit counter stored low byte first, so the bytes 3 0 0 0 give 3. The top byte is cast
// before its shift because a uint8_t promotes to int, where 24 places could reach the sign bit.
// The file must hold at least nAt + 4 bytes.
uint32_t Counter(const Bytes& file, size_t nAt)
{
    return file[nAt] | file[nAt + 1] << 8 | file[nAt + 2] << 16 | (uint32_t)file[nAt + 3] << 24;
}

// Takes the file by value, so the caller's container keeps its own counters. The data size goes to
// bytes 8 to 11 and the payload size to 12 to 15, in the byte order Counter reads; the file must
// reach that far.
Bytes WithCounters(Bytes file, uint32_t nData, uint32_t nPayload)
{
    for (int i = 0; i < 4; ++i) {
        file[8 + i] = (uint8_t)(nData >> (8 * i));
        file[12 + i] = (uint8_t)(nPayload >> (8 * i));
    }
    return file;
}

struct Damage {
    const char* pszName;
    // The damaged file, or empty when the damage does not apply.
    Bytes (*pfnApply)(const Bytes& whole);
    // Any one of these passes: where a damaged stream first goes wrong depends on the codec and on
    // the sample.
    std::set<ContainerVerdict> verdicts;
    uint64_t nDetail; // checked when not 0
};

// FindsEachDamageInEveryCodec exempts one case by the address of entry 4, so an entry inserted
// above that one would move the exemption to the wrong damage.
const Damage g_damages[] = {
    {"whole", [](const Bytes& c) { return c; }, {CONTAINER_WHOLE}, 0},
    {"last byte cut off", [](const Bytes& c) { return Bytes(c.begin(), c.end() - 1); }, {CONTAINER_PAYLOAD_SHORT}, 1},
    {"half the payload gone",
     [](const Bytes& c) { return Bytes(c.begin(), c.end() - (c.size() - COMPRESS_HEADER_SIZE) / 2 - 1); },
     {CONTAINER_PAYLOAD_SHORT},
     0},
    {"a byte appended",
     [](const Bytes& c) {
         // The header stays as it was, so the file is exactly one byte longer than its payload
         // counter says.
         Bytes d = c;
         d.push_back(0);
         return d;
     },
     {CONTAINER_PAYLOAD_LONG},
     1},
    {"declared data one byte longer",
     [](const Bytes& c) { return WithCounters(c, Counter(c, 8) + 1, Counter(c, 12)); },
     {CONTAINER_DATA_SHORT, CONTAINER_DATA_PAST_PAYLOAD},
     0},
    {"declared data one byte shorter",
     [](const Bytes& c) { return Counter(c, 8) ? WithCounters(c, Counter(c, 8) - 1, Counter(c, 12)) : Bytes(); },
     {CONTAINER_DATA_LONG},
     0},
    {"payload one byte longer, padded with 0",
     [](const Bytes& c) {
         // Counter and file grow together, so their lengths still agree and only the place where
         // the stream ends gives the damage away.
         Bytes d = WithCounters(c, Counter(c, 8), Counter(c, 12) + 1);
         d.push_back(0);
         return d;
     },
     {CONTAINER_END_MISPLACED},
     0},
    {"payload one byte shorter, its last byte gone",
     [](const Bytes& c) {
         Bytes d = WithCounters(c, Counter(c, 8), Counter(c, 12) - 1);
         d.pop_back();
         return d;
     },
     // Data bits, or the end code, are lost with it; an empty stream's
     // counters become 0 0.
     {CONTAINER_END_MISPLACED, CONTAINER_DATA_PAST_PAYLOAD, CONTAINER_DATA_LONG, CONTAINER_HEADER_EMPTY},
     0},
    {"declared data far longer than the payload holds",
     [](const Bytes& c) { return WithCounters(c, Counter(c, 8) + 100000, Counter(c, 12)); },
     {CONTAINER_DATA_SHORT, CONTAINER_DATA_PAST_PAYLOAD},
     0},
    {"the last 100 payload bytes gone, the header made to match",
     [](const Bytes& c) {
         // Fewer than 200 payload bytes: the damage does not apply. The limit also keeps the
         // subtraction of 100 from wrapping below zero.
         if (c.size() < COMPRESS_HEADER_SIZE + 200)
             return Bytes();
         Bytes d = WithCounters(c, Counter(c, 8), Counter(c, 12) - 100);
         d.resize(d.size() - 100);
         return d;
     },
     {CONTAINER_DATA_PAST_PAYLOAD, CONTAINER_DATA_SHORT},
     0},
    {"cut inside the header",
     [](const Bytes& c) { return Bytes(c.begin(), c.begin() + 11); },
     {CONTAINER_HEADER_CUT},
     0},
    {"header never patched", [](const Bytes& c) { return WithCounters(c, 0, 0); }, {CONTAINER_HEADER_EMPTY}, 0},
};

struct Sample {
    const char* pszName;
    Bytes data;
};

} // namespace

TEST(ContainerCheckTest, FindsEachDamageInEveryCodec)
{
    ScratchFolder scratch;
    const Sample samples[] = {
        {"empty", Bytes()},
        {"one byte", BytesOf("a")},
        {"17 equal bytes", Bytes(17, 'a')},
        {"noise", PseudoRandomBytes(5000, 7)},
        // Dictionary resets and Huffman halvings on the way.
        {"long text", RepetitiveText(300000)},
    };
    for (int nType : {COMPRESS_HUFFMAN, COMPRESS_LZSS, COMPRESS_LZW}) {
        for (const Sample& sample : samples) {
            // Compressed once per sample; each damage function gets the same const container and
            // returns a changed copy.
            const Bytes whole = CompressAs(nType, sample.data);
            for (const Damage& damage : g_damages) {
                const Bytes file = damage.pfnApply(whole);
                // An empty LZW stream is code 0 and the end code, as one 0 byte
                // is: one byte more of declared data is a whole container.
                if (file.empty() || (nType == COMPRESS_LZW && sample.data.empty() && &damage == &g_damages[4]))
                    continue;
                WriteWholeFile(scratch / "x.tz", file);
                CContainerCheck check;
                const ContainerVerdict nVerdict = check.Run(scratch.Wide("x.tz").c_str());
                SCOPED_TRACE(std::string(g_szCompressionMagic[nType]) + ", " + sample.pszName + ", " + damage.pszName);
                EXPECT_TRUE(damage.verdicts.count(nVerdict)) << "verdict " << nVerdict;
                // Where the table gives 0 the detail goes unchecked, so an entry cannot demand a
                // detail of 0.
                if (damage.nDetail) {
                    EXPECT_EQ(check.m_nDetail, damage.nDetail);
                }
                // The codec must be recognised in damaged containers too. Even the file cut to 11
                // bytes keeps the eight bytes of magic before the counters.
                EXPECT_EQ(check.m_nType, nType);
            }
        }
    }
}

// Receives the expanded data piece by piece. Append is static so that it can be passed as a plain
// function pointer, and finds its object through pContext.
struct Collected {
    Bytes data;
    uint64_t nDeclared = 0; // what the check had read of the header when the data came
    // Must be set before Run, as Append reads through it without a test for null.
    const CContainerCheck* pCheck = nullptr;

    static void Append(const BYTE* pData, UINT nCount, void* pContext)
    {
        Collected& self = *static_cast<Collected*>(pContext);
        // Overwritten by each call, so after Run it holds what the check knew at the last piece.
        self.nDeclared = self.pCheck->m_nDeclaredData;
        self.data.insert(self.data.end(), pData, pData + nCount);
    }
};

TEST(ContainerCheckTest, HandsTheExpandedDataOnInOrder)
{
    ScratchFolder scratch;
    Bytes data = RepetitiveText(1500000);
    const Bytes noise = PseudoRandomBytes(40000, 7);
    data.insert(data.end(), noise.begin(), noise.end());
    for (int nType : {COMPRESS_HUFFMAN, COMPRESS_LZSS, COMPRESS_LZW}) {
        SCOPED_TRACE(g_szCompressionMagic[nType]);
        WriteWholeFile(scratch / "x.tz", CompressAs(nType, data));
        CContainerCheck check;
        Collected collected;
        collected.pCheck = &check;
        EXPECT_EQ(CONTAINER_WHOLE, check.Run(scratch.Wide("x.tz").c_str(), nullptr, &collected, Collected::Append));
        EXPECT_TRUE(collected.data == data);
        EXPECT_EQ(data.size(), collected.nDeclared);
    }
    // A damaged container hands on the data its stream yields before the
    // fault, as far as the check counts it.
    Bytes cut = CompressAs(COMPRESS_LZW, data);
    // The payload counter is kept, so the file length still matches the header; the 100000 missing
    // bytes show only when the stream is expanded.
    WriteWholeFile(scratch / "cut.tz", WithCounters(cut, (uint32_t)data.size() + 100000, Counter(cut, 12)));
    CContainerCheck check;
    Collected collected;
    collected.pCheck = &check;
    EXPECT_NE(CONTAINER_WHOLE, check.Run(scratch.Wide("cut.tz").c_str(), nullptr, &collected, Collected::Append));
    EXPECT_EQ(check.m_nDataBytes, collected.data.size());
    // Stops the test here if too much came out, because the range built next would otherwise run
    // past the end of data.
    ASSERT_LE(collected.data.size(), data.size());
    EXPECT_TRUE(Bytes(data.begin(), data.begin() + collected.data.size()) == collected.data);
}

// Names do not decide the verdict: plain text called .hsz and short text called .tz are both no
// container. The content of short.tz is only the first six characters of the LZSS magic.
TEST(ContainerCheckTest, TellsPlainAndMissingFilesApart)
{
    ScratchFolder scratch;
    struct {
        const char* pszName;
        Bytes content; // empty: the file is not there
        ContainerVerdict nVerdict;
    } cases[] = {
        {"plain.hsz", BytesOf("0A250101 history data"), CONTAINER_NOT_CONTAINER},
        {"short.tz", BytesOf("**++LZ"), CONTAINER_NOT_CONTAINER},
        {"lzw-but-not.tz", BytesOf("**++LZWx and more bytes"), CONTAINER_NOT_CONTAINER},
        {"missing.hsz", Bytes(), CONTAINER_UNREADABLE},
    };
    for (const auto& c : cases) {
        // An empty content is never written, so Run meets a path with no file behind it.
        if (!c.content.empty())
            WriteWholeFile(scratch / c.pszName, c.content);
        CContainerCheck check;
        EXPECT_EQ(check.Run(scratch.Wide(c.pszName).c_str()), c.nVerdict) << c.pszName;
        // For the missing file the verdict alone is not enough; the system's error code must have
        // been kept as well.
        if (c.content.empty()) {
            EXPECT_NE(check.m_lOsError, 0);
        }
    }
}
