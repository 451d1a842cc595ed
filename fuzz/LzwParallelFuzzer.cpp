// The parallel LZW expansion against the serial loop: every stream expands
// to the same bytes, the same ending, the same count and the same system
// error on one thread as on several.
//
// The parallel path needs at least two dictionary runs, about 57 KB of
// payload each, so the input is not the file but a recipe for one (see
// LzwRecipe.h): code by code, runs as the encoder lays them out, or a file the
// encoder writes from generated data, then damaged by the edits the recipe
// lists (early resets and end codes, widen codes out of place, codes above
// the next code, cuts, flipped bits, a header that names more or less).
// Once a process has run its inputs it prints how many of them took the
// parallel path, so a run shows that the path was reached.
#include "FuzzSupport.h"
#include "LzwRecipe.h"

#include "codec/LzwCodes.h"
#include "codec/LzwFile.h"
#include "codec/LzwParallel.h"
#include "platform/File.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

// Codes in a run from a reset to the next, as the encoder writes them.
constexpr UINT FUZZ_RUN_CODES = LZW_MAX_CODE + 1 - LZW_FIRST_CODE;
// Full runs a recipe asks for at most; the last run is partial.
constexpr UINT FUZZ_MAX_FULL_RUNS = 3;
// Codes of growing strings an edit may ask for: their output grows with the
// square of the count, and this keeps it under a megabyte.
constexpr UINT FUZZ_MAX_GROWING = 1020;
// The most a header names (but for FUZZ_SIZE_MORE's 64 KB more): a bound
// on what one expansion writes.
constexpr UINT FUZZ_MAX_OUTPUT = 8u << 20;

// Reads the recipe's bytes; past its end every byte is 0, so any input is a
// recipe, and a short one the plainest stream.
class CRecipe {
public:
    CRecipe(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    UINT Word()
    {
        const UINT nHigh = Byte();
        return nHigh << 8 | Byte();
    }
    uint32_t Long()
    {
        const uint32_t nHigh = Word();
        return nHigh << 16 | Word();
    }
    bool AtEnd() const { return m_nPos >= m_nSize; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

class CRandom {
public:
    explicit CRandom(uint32_t nSeed) : m_nState(0x9E3779B97F4A7C15ull ^ nSeed) {}
    uint32_t Next()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 7;
        m_nState ^= m_nState << 17;
        return (uint32_t)(m_nState >> 16);
    }
    // 0 to nBelow - 1.
    UINT Below(UINT nBelow) { return nBelow ? Next() % nBelow : 0; }

private:
    uint64_t m_nState;
};

// Codes packed most significant bit first, with the widths, widen codes and
// dictionary of the decoder, and the length of what the valid ones expand to.
class CStreamWriter {
public:
    CStreamWriter() : m_length(LZW_TABLE_SIZE, 1) {}

    void Raw(UINT nCode)
    {
        m_nRack = m_nRack << m_nBits | (nCode & ((1u << m_nBits) - 1));
        m_nRackBits += m_nBits;
        while (m_nRackBits >= 8) {
            m_nRackBits -= 8;
            m_bytes.push_back((BYTE)(m_nRack >> m_nRackBits));
        }
        m_nRack &= (1ull << m_nRackBits) - 1;
    }
    // A string code as the encoder gives it out: the next code is defined,
    // widened to or reset at where the encoder would (unless bNoWiden).
    void Data(UINT nCode, bool bNoWiden = false)
    {
        Raw(nCode);
        if (m_bValid) {
            if (m_nNext > LZW_FIRST_CODE && m_nNext - 1 < LZW_TABLE_SIZE)
                m_length[m_nNext - 1] = (UINT)std::min<uint64_t>(m_nOldLength + 1, 0xFFFF);
            m_nOldLength = nCode < LZW_TABLE_SIZE ? m_length[nCode] : 1;
            m_nOutput += m_nOldLength;
        }
        ++m_nNext;
        if (m_nNext > LZW_MAX_CODE)
            Reset();
        else if (m_nNext > m_nWidenAt && !bNoWiden)
            Widen();
    }
    void Widen()
    {
        Raw(LZW_CODE_WIDEN);
        ++m_nBits;
        m_nWidenAt = m_nWidenAt * 2 + 1;
    }
    void Reset()
    {
        Raw(LZW_CODE_RESET);
        m_nNext = LZW_FIRST_CODE;
        m_nBits = LZW_MIN_BITS;
        m_nWidenAt = 511;
    }
    // The codes a valid stream may name next: a byte at the start of a run,
    // else a byte, a defined code or the one about to be defined.
    UINT Highest() const { return m_nNext == LZW_FIRST_CODE ? 255 : m_nNext - 1; }
    bool AtRunStart() const { return m_nNext == LZW_FIRST_CODE; }
    // From here on the stream breaks the rules: its length is not counted.
    void Break() { m_bValid = false; }

    Bytes Finish()
    {
        Raw(LZW_CODE_END);
        if (m_nRackBits > 0)
            m_bytes.push_back((BYTE)(m_nRack << (8 - m_nRackBits)));
        return std::move(m_bytes);
    }
    uint64_t Output() const { return m_nOutput; }
    UINT CodeBits() const { return m_nBits; }

private:
    Bytes m_bytes;
    uint64_t m_nRack = 0;
    int m_nRackBits = 0;
    UINT m_nNext = LZW_FIRST_CODE;
    UINT m_nBits = LZW_MIN_BITS;
    UINT m_nWidenAt = 511;
    std::vector<UINT> m_length;
    UINT m_nOldLength = 0;
    uint64_t m_nOutput = 0;
    bool m_bValid = true;
};

// An edit at a code of the stream or at a byte of the payload.
struct CEdit {
    UINT nKind;
    UINT nPlace; // 0 to 65535
    UINT nArg;   // 0 to 255
};

UINT Scale(UINT nPlace, uint64_t nWhole)
{
    return (UINT)((uint64_t)nPlace * nWhole >> 16);
}

Bytes Container(const Bytes& payload, uint32_t nSize)
{
    Bytes file(g_szCompressionMagic[COMPRESS_LZW], g_szCompressionMagic[COMPRESS_LZW] + COMPRESS_MAGIC_SIZE);
    for (uint32_t n : {nSize, (uint32_t)payload.size()})
        for (int i = 0; i < 4; ++i)
            file.push_back((BYTE)(n >> (8 * i)));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// The codes of nFullRuns full runs and a partial one, with the code edits.
Bytes LayCodes(UINT nFullRuns, UINT nByteShare, CRandom& random, const std::vector<CEdit>& edits, uint64_t& nOutput)
{
    const UINT nTotal = nFullRuns * FUZZ_RUN_CODES + 1 + random.Below(FUZZ_RUN_CODES - 1);
    std::vector<CEdit> at;
    for (const CEdit& e : edits)
        if (e.nKind < FUZZ_EDIT_CODE_KINDS)
            at.push_back({e.nKind, Scale(e.nPlace, nTotal), e.nArg});
    std::stable_sort(at.begin(), at.end(), [](const CEdit& a, const CEdit& b) { return a.nPlace < b.nPlace; });

    CStreamWriter w;
    size_t nEdit = 0;
    bool bNoWiden = false;
    for (UINT i = 0; i < nTotal; ++i) {
        for (; nEdit < at.size() && at[nEdit].nPlace == i; ++nEdit) {
            const CEdit& e = at[nEdit];
            switch (e.nKind) {
            case FUZZ_EDIT_RESET:
                if (!w.AtRunStart())
                    w.Reset();
                break;
            case FUZZ_EDIT_END:
                // A valid stream may end anywhere; what follows is never read.
                w.Raw(LZW_CODE_END);
                w.Break();
                break;
            case FUZZ_EDIT_WIDEN:
                w.Widen();
                if (w.CodeBits() > LZW_MAX_BITS)
                    w.Break();
                break;
            case FUZZ_EDIT_NO_WIDEN:
                bNoWiden = true;
                break;
            case FUZZ_EDIT_ABOVE_NEXT:
                w.Raw(std::min(w.Highest() + 1 + e.nArg, (1u << w.CodeBits()) - 1));
                w.Break();
                break;
            case FUZZ_EDIT_RUN_STARTS:
                w.Reset();
                w.Raw(LZW_FIRST_CODE + e.nArg);
                w.Break();
                break;
            case FUZZ_EDIT_GROWING:
                if (w.AtRunStart())
                    w.Data(e.nArg);
                for (UINT n = 0; n < FUZZ_MAX_GROWING * e.nArg / 255 && !w.AtRunStart(); ++n)
                    w.Data(w.Highest());
                break;
            case FUZZ_EDIT_CONTROL:
                w.Raw(e.nArg * 131 & ((1u << w.CodeBits()) - 1));
                w.Break();
                break;
            }
        }
        const bool bByte = w.AtRunStart() || random.Below(256) < nByteShare;
        w.Data(bByte ? random.Below(256) : LZW_FIRST_CODE + random.Below(w.Highest() - LZW_FIRST_CODE + 1), bNoWiden);
        bNoWiden = false;
    }
    nOutput = w.Output();
    return w.Finish();
}

// Data as history files and executables hold it: bytes at random, and
// copies of earlier stretches (nByteShare / 256 of the data at random).
Bytes EncodeGenerated(UINT nFullRuns, UINT nByteShare, CRandom& random)
{
    Bytes data;
    const size_t nSize = (size_t)(nFullRuns + 1) * 48 * 1024;
    data.reserve(nSize);
    while (data.size() < nSize) {
        if (data.size() < 64 || random.Below(256) < nByteShare) {
            data.push_back((BYTE)random.Below(256));
        } else {
            const size_t nFrom = random.Below((UINT)data.size() - 16);
            const size_t nCount = 3 + random.Below(13);
            for (size_t k = 0; k < nCount; ++k)
                data.push_back(data[nFrom + k]);
        }
    }
    Bytes sink;
    CLzwFile writer;
    FUZZ_CHECK(writer.AttachMemory(&sink));
    FUZZ_CHECK(writer.Open(TZTEXT(""), CFile::modeCreate | CFile::modeWrite));
    writer.WriteData(data.data(), (UINT)data.size());
    writer.Close();
    return sink;
}

Bytes Build(const uint8_t* pData, size_t nSize)
{
    CRecipe recipe(pData, nSize);
    const UINT nFullRuns = 1 + recipe.Byte() % FUZZ_MAX_FULL_RUNS;
    const UINT nByteShare = recipe.Byte();
    CRandom random(recipe.Long());
    const UINT nSizeKind = recipe.Byte() % 4;
    const UINT nSizeArg = recipe.Long();
    const bool bEncoder = (recipe.Byte() & 1) != 0;
    std::vector<CEdit> edits;
    while (!recipe.AtEnd()) {
        CEdit e;
        e.nKind = recipe.Byte() % FUZZ_EDIT_KINDS;
        e.nPlace = recipe.Word();
        e.nArg = recipe.Byte();
        edits.push_back(e);
    }

    Bytes payload;
    uint64_t nOutput = 0;
    if (bEncoder) {
        const Bytes file = EncodeGenerated(nFullRuns, nByteShare, random);
        nOutput = (uint32_t)file[8] | (uint32_t)file[9] << 8 | (uint32_t)file[10] << 16 | (uint32_t)file[11] << 24;
        payload.assign(file.begin() + COMPRESS_HEADER_SIZE, file.end());
    } else {
        payload = LayCodes(nFullRuns, nByteShare, random, edits, nOutput);
    }
    for (const CEdit& e : edits) {
        if (payload.empty())
            break;
        const size_t nAt = Scale(e.nPlace, payload.size());
        switch (e.nKind) {
        case FUZZ_EDIT_FLIP_BIT:
            payload[nAt] ^= (BYTE)(1u << (e.nArg & 7));
            break;
        case FUZZ_EDIT_SET_BYTE:
            payload[nAt] = (BYTE)e.nArg;
            break;
        case FUZZ_EDIT_CUT:
            payload.resize(nAt);
            break;
        }
    }

    // Exact, less by up to 64 KB, more by up to 64 KB, or any size the
    // output stays within.
    nOutput = std::min<uint64_t>(nOutput, FUZZ_MAX_OUTPUT);
    uint64_t nHeader = nOutput;
    switch (nSizeKind) {
    case FUZZ_SIZE_LESS:
        nHeader -= std::min<uint64_t>(nOutput, nSizeArg & 0xFFFF);
        break;
    case FUZZ_SIZE_MORE:
        nHeader += nSizeArg & 0xFFFF;
        break;
    case FUZZ_SIZE_ANY:
        nHeader = nSizeArg % (FUZZ_MAX_OUTPUT + 1);
        break;
    }
    return Container(payload, (uint32_t)nHeader);
}

std::string ScratchFile()
{
    const char* pszDir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(pszDir) + "/tarnzip-fuzz-lzw-parallel-" + std::to_string(getpid()) + ".out";
}

struct CExpansion {
    int nResult;
    uint64_t nDone;
    long lOsError;
    bool bParallel;
    Bytes out;
};

CExpansion Expand(const Bytes& file, UINT nThreads)
{
    static const std::string path = ScratchFile();
    static const TzString widePath = TzFromUtf8(path);
    CLzwFile reader;
    FUZZ_CHECK(reader.AttachMemory(file.data(), file.size()));
    FUZZ_CHECK(reader.Open(TZTEXT(""), CFile::modeRead));
    CFile dest;
    FUZZ_CHECK(dest.Open(widePath.c_str(), CFile::modeCreate | CFile::modeWrite));
    CLzwParallel expand;
    CExpansion e;
    e.nResult = expand.Run(reader, reader.m_nUncompressedSize, dest, nThreads);
    e.nDone = expand.m_nDone;
    e.lOsError = expand.m_lOsError;
    e.bParallel = expand.m_bParallel;
    dest.Close();
    reader.Close();

    FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f);
    BYTE chunk[1 << 16];
    size_t nGot;
    while ((nGot = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        e.out.insert(e.out.end(), chunk, chunk + nGot);
    std::fclose(f);
    return e;
}

std::atomic<uint64_t> g_nInputs {0};
std::atomic<uint64_t> g_nParallel {0};

void AtExit()
{
    std::remove(ScratchFile().c_str());
    std::fprintf(stderr, "lzw_parallel: %llu of %llu inputs expanded in parallel\n",
                 (unsigned long long)g_nParallel.load(), (unsigned long long)g_nInputs.load());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(AtExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const Bytes file = Build(pData, nSize);
    const CExpansion serial = Expand(file, 1);
    FUZZ_CHECK(!serial.bParallel);
    FUZZ_CHECK(serial.nDone == serial.out.size());
    // Two threads, the fewest that run side by side, and 3 to 16 (past the
    // number of runs, the threads that find nothing to do).
    CFuzzSizes sizes(pData, nSize);
    bool bParallel = false;
    for (UINT nThreads : {2u, 2 + sizes.Next(LZW_PARALLEL_MAX_THREADS - 2)}) {
        const CExpansion e = Expand(file, nThreads);
        FUZZ_CHECK(e.nResult == serial.nResult);
        FUZZ_CHECK(e.nDone == serial.nDone);
        FUZZ_CHECK(e.lOsError == serial.lOsError);
        FUZZ_CHECK(e.out == serial.out);
        bParallel |= e.bParallel;
    }
    ++g_nInputs;
    if (bParallel)
        ++g_nParallel;
    return 0;
}
