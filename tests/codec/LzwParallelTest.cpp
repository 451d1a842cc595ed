// Expanding an LZW file on several threads: the same bytes and the same
// ending as the serial loop, for valid streams over many runs and for
// streams that are damaged or laid out in ways the encoder never writes.
#include "CodecRoundTrip.h"

#include "codec/LzwCodes.h"
#include "codec/LzwFile.h"
#include "codec/LzwParallel.h"
#include "platform/FaultInjection.h"

#include <cerrno>

namespace {

// Builds a payload code by code, with the widths and widen codes of the
// encoder; what the codes stand for is the caller's affair.
class CStreamBuilder {
public:
    // A string code: as the encoder writes one, giving out the next code.
    CStreamBuilder& Data(UINT nCode)
    {
        Raw(nCode);
        if (++m_nNext > m_nWidenAt && m_nBits < LZW_MAX_BITS) {
            Widen();
            m_nWidenAt = m_nWidenAt * 2 + 1;
        }
        return *this;
    }
    // A run of zeros: 0, then each new code the previous string and a 0
    // (lengths 1, 2, 3, ...), nCodes codes in all.
    CStreamBuilder& Zeros(UINT nCodes)
    {
        Data(0);
        for (UINT i = 1; i < nCodes; ++i)
            Data(LZW_FIRST_CODE + i - 1);
        return *this;
    }
    CStreamBuilder& Raw(UINT nCode)
    {
        m_bits.Put(nCode, (int)m_nBits);
        m_nTotalBits += m_nBits;
        return *this;
    }
    // A widen code that widens past 15 bits too, as a damaged stream may.
    CStreamBuilder& Widen()
    {
        Raw(LZW_CODE_WIDEN);
        ++m_nBits;
        return *this;
    }
    CStreamBuilder& Reset()
    {
        Raw(LZW_CODE_RESET);
        m_nNext = LZW_FIRST_CODE;
        m_nBits = LZW_MIN_BITS;
        m_nWidenAt = 511;
        return *this;
    }
    Bytes Payload() { return Raw(LZW_CODE_END).m_bits.Take(true); }
    // The codes so far, cut at the last byte boundary before their end.
    Bytes CutPayload() const
    {
        Bytes out = m_bits.Take(true);
        out.resize((size_t)((m_nTotalBits - 1) / 8));
        return out;
    }

private:
    CBitPacker m_bits;
    UINT m_nNext = LZW_FIRST_CODE;
    UINT m_nBits = LZW_MIN_BITS;
    UINT m_nWidenAt = 511;
    uint64_t m_nTotalBits = 0;
};

uint32_t SizeOf(const Bytes& container)
{
    return (uint32_t)container[8] | (uint32_t)container[9] << 8 | (uint32_t)container[10] << 16 |
           (uint32_t)container[11] << 24;
}

void SetSize(Bytes& container, uint32_t nSize)
{
    for (int i = 0; i < 4; ++i)
        container[8 + i] = (uint8_t)(nSize >> (8 * i));
}

struct Expansion {
    int nResult = -1;
    uint64_t nDone = 0;
    long lOsError = 0;
    bool bParallel = false;
    Bytes out;
};

// Expands a container from memory into a file with nThreads threads.
Expansion Expand(const ScratchFolder& folder, const Bytes& container, UINT nThreads)
{
    Expansion e;
    CLzwFile reader;
    EXPECT_TRUE(reader.AttachMemory(container.data(), container.size()));
    EXPECT_TRUE(reader.Open(TZTEXT("memory"), CFile::modeRead));
    CFile dest;
    EXPECT_TRUE(dest.Open(folder.Wide("out").c_str(), CFile::modeCreate | CFile::modeWrite));
    CLzwParallel expand;
    e.nResult = expand.Run(reader, reader.m_nUncompressedSize, dest, nThreads);
    e.nDone = expand.m_nDone;
    e.lOsError = expand.m_lOsError;
    e.bParallel = expand.m_bParallel;
    dest.Close();
    reader.Close();
    e.out = ReadWholeFile(folder / "out");
    return e;
}

// Zeros in runs of the given numbers of codes, the header naming all of it.
Bytes ZeroRuns(std::initializer_list<UINT> runs, uint64_t* pnSize = nullptr)
{
    CStreamBuilder b;
    uint64_t nSize = 0;
    bool bFirst = true;
    for (UINT n : runs) {
        if (!bFirst)
            b.Reset();
        bFirst = false;
        b.Zeros(n);
        nSize += (uint64_t)n * (n + 1) / 2;
    }
    if (pnSize)
        *pnSize = nSize;
    return Container(COMPRESS_LZW, b.Payload(), (uint32_t)nSize);
}

// Runs of single bytes only, each reset after nPerRun codes: a layout the
// encoder never writes, but a valid one. With bCut the file ends inside
// the last code.
Bytes LiteralRuns(const Bytes& data, size_t nPerRun, bool bCut = false)
{
    CStreamBuilder b;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % nPerRun == 0)
            b.Reset();
        b.Data(data[i]);
    }
    return Container(COMPRESS_LZW, bCut ? b.CutPayload() : b.Payload(), (uint32_t)data.size());
}

TEST(LzwParallelTest, ValidStreamsExpandOnEveryThreadCount)
{
    // Random data gives a run every ~34 KB (three batches of runs here),
    // text every few hundred KB; the
    // zero runs are laid out by hand, each longer than a thread's piece and
    // ended by resets where the encoder would not put them.
    const Bytes random = PseudoRandomBytes(2500000, 11);
    const Bytes text = RepetitiveText(3000000);
    uint64_t nZeros = 0;
    const Bytes zeros = ZeroRuns({1500, 2000, 1200, 1800}, &nZeros);
    const Bytes literals = PseudoRandomBytes(200000, 12);
    const Bytes literalFile = LiteralRuns(literals, 20000);
    const Bytes randomFile = CompressInCalls<CLzwFile>(random);
    const Bytes textFile = CompressInCalls<CLzwFile>(text);

    Bytes shorter = randomFile; // the header names less than the stream holds
    SetSize(shorter, SizeOf(randomFile) - 40000);
    Bytes extra = textFile; // bytes after the end code
    extra.insert(extra.end(), 5000, 0xA5);

    struct Case {
        const char* name;
        const Bytes& container;
        Bytes expected;
    } cases[] = {
        {"random", randomFile, random},
        {"text", textFile, text},
        {"zero runs", zeros, Bytes(nZeros, 0)},
        {"early resets", literalFile, literals},
        {"header names less", shorter, Bytes(random.begin(), random.end() - 40000)},
        {"bytes after the end", extra, text},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        for (UINT nThreads : {1u, 2u, 7u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(nThreads));
            const Expansion e = Expand(folder, c.container, nThreads);
            EXPECT_EQ(e.nResult, COMPRESS_COPY_DONE);
            EXPECT_EQ(e.nDone, c.expected.size());
            EXPECT_EQ(e.bParallel, nThreads > 1);
            EXPECT_TRUE(e.out == c.expected) << "sizes " << e.out.size() << " and " << c.expected.size();
        }
    }
}

TEST(LzwParallelTest, IrregularStreamsEndAsTheSerialLoop)
{
    const Bytes random = PseudoRandomBytes(400000, 5);
    const Bytes whole = CompressInCalls<CLzwFile>(random);
    const Bytes cut(whole.begin(), whole.begin() + (ptrdiff_t)(whole.size() * 3 / 5));
    // More than the end code and its dropped bits.
    const Bytes endGone(whole.begin(), whole.end() - 3);
    Bytes claimsMore = whole;
    SetSize(claimsMore, SizeOf(whole) + 1);
    Bytes garbled = whole; // a run boundary overwritten
    for (size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i)
        garbled[i] = 0xFF;

    // Two runs of zeros, then a third that breaks a rule in its middle,
    // with more runs after it than the header names: the rule alone stops
    // the serial loop.
    auto third = [](const std::function<void(CStreamBuilder&)>& breakIt) {
        CStreamBuilder b;
        b.Zeros(1500).Reset().Zeros(1500).Reset().Zeros(100);
        const uint32_t nBefore = 1500 * 1501 + 100 * 101 / 2;
        breakIt(b);
        b.Zeros(100).Reset().Zeros(1500).Reset().Zeros(1500);
        return Container(COMPRESS_LZW, b.Payload(), nBefore + 100000);
    };
    const Bytes aboveNext = third([](CStreamBuilder& b) { b.Data(LZW_FIRST_CODE + 200); });
    const Bytes endlessWiden = third([](CStreamBuilder& b) {
        for (int i = 0; i < 12; ++i)
            b.Widen();
    });
    const Bytes runStartsHigh = third([](CStreamBuilder& b) { b.Reset().Raw(300); });
    const Bytes endsEarly = third([](CStreamBuilder& b) { b.Raw(LZW_CODE_END); });
    // Its last byte's low bits missing: read as 0s it would still be a byte.
    const Bytes lastCodeCut = LiteralRuns(PseudoRandomBytes(200000, 4), 30000, true);
    const Bytes noReset = CompressInCalls<CLzwFile>(RepetitiveText(200000));

    struct Case {
        const char* name;
        const Bytes& container;
        int nResult; // of the serial loop
    } cases[] = {
        {"cut short", cut, COMPRESS_COPY_PAST_END},
        {"last string cut", endGone, COMPRESS_COPY_PAST_END},
        {"header names a byte more", claimsMore, COMPRESS_COPY_PAST_END},
        {"last code cut", lastCodeCut, COMPRESS_COPY_PAST_END},
        {"garbled in the middle", garbled, -1},
        {"code above the next code", aboveNext, COMPRESS_COPY_SHORT},
        {"endless widen codes", endlessWiden, COMPRESS_COPY_SHORT},
        {"run starting with a string code", runStartsHigh, COMPRESS_COPY_SHORT},
        {"end code before the size", endsEarly, COMPRESS_COPY_SHORT},
        {"no reset at all", noReset, COMPRESS_COPY_DONE},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expansion serial = Expand(folder, c.container, 1);
        if (c.nResult >= 0) {
            EXPECT_EQ(serial.nResult, c.nResult);
        }
        for (UINT nThreads : {2u, 7u}) {
            SCOPED_TRACE("threads " + std::to_string(nThreads));
            const Expansion e = Expand(folder, c.container, nThreads);
            EXPECT_EQ(e.nResult, serial.nResult);
            EXPECT_EQ(e.nDone, serial.nDone);
            EXPECT_FALSE(e.bParallel);
            EXPECT_TRUE(e.out == serial.out) << "sizes " << e.out.size() << " and " << serial.out.size();
        }
    }
}

TEST(LzwParallelTest, ReadsAndWritesFilesAndReportsAFailedWrite)
{
    ScratchFolder folder;
    const Bytes data = PseudoRandomBytes(2500000, 3);
    WriteWholeFile(folder / "in.tz", CompressInCalls<CLzwFile>(data));

    for (bool bFail : {false, true}) {
        SCOPED_TRACE(bFail ? "failing write" : "whole");
        CLzwFile reader;
        ASSERT_TRUE(reader.Open(folder.Wide("in.tz").c_str(), CFile::modeRead));
        CFile dest;
        ASSERT_TRUE(dest.Open(folder.Wide("out").c_str(), CFile::modeCreate | CFile::modeWrite));
        if (bFail)
            TzArmFault(TZ_FAULT_WRITE, 2, ENOSPC);
        CLzwParallel expand;
        const int nResult = expand.Run(reader, reader.m_nUncompressedSize, dest, 4);
        TzDisarmFault();
        dest.Close();
        EXPECT_TRUE(expand.m_bParallel);
        if (bFail) {
            EXPECT_EQ(nResult, COMPRESS_COPY_WRITE_ERROR);
            EXPECT_EQ(expand.m_lOsError, ENOSPC);
        } else {
            EXPECT_EQ(nResult, COMPRESS_COPY_DONE);
            EXPECT_TRUE(ReadWholeFile(folder / "out") == data);
        }
    }
}

class CStopAfter : public CLzwParallel {
public:
    explicit CStopAfter(int nAsks) : m_nAsks(nAsks) {}

protected:
    bool IsStopRequested() override { return m_nAsks.fetch_sub(1) <= 0; }

private:
    std::atomic<int> m_nAsks;
};

TEST(LzwParallelTest, StopsWhenAsked)
{
    ScratchFolder folder;
    const Bytes container = CompressInCalls<CLzwFile>(PseudoRandomBytes(500000, 9));
    for (UINT nThreads : {1u, 3u}) {
        CLzwFile reader;
        ASSERT_TRUE(reader.AttachMemory(container.data(), container.size()));
        ASSERT_TRUE(reader.Open(TZTEXT("memory"), CFile::modeRead));
        CFile dest;
        ASSERT_TRUE(dest.Open(folder.Wide("out").c_str(), CFile::modeCreate | CFile::modeWrite));
        CStopAfter expand(0);
        EXPECT_EQ(expand.Run(reader, reader.m_nUncompressedSize, dest, nThreads), COMPRESS_COPY_STOPPED)
            << nThreads << " threads";
    }
}

} // namespace
