// The LZW codec against a plain model of the format: the open-addressing
// dictionary table (35023 slots, the probe of FindEntry), a bit-by-bit
// writer and the 32000-byte channel with its flushes and progress calls.
// The codec's own lookup structure and batched bit I/O must give the same
// file and the same progress calls in the same order, for any split of the
// data into calls; and reading in any split must give the data back.
#include "TestSupport.h"

#include "codec/LzwFile.h"

#include <algorithm>
#include <functional>

namespace {

std::vector<UINT> g_progress;
void RecordProgress(UINT n)
{
    g_progress.push_back(n);
}

// The model. Progress events and file bytes come out in the order the
// format's procedures produce them.
class CReferenceLzw {
public:
    CReferenceLzw() { Reset(); }

    void Write(const Bytes& data, size_t nFrom, size_t nCount)
    {
        m_nSize += (UINT)nCount;
        size_t i = 0;
        if (nCount == 0)
            return;
        if (!m_bStarted) {
            m_nString = data[nFrom];
            m_bStarted = true;
            i = 1;
        }
        for (; i < nCount; ++i) {
            const UINT c = data[nFrom + i];
            const UINT nSlot = Find(m_nString, c);
            if (m_table[nSlot].nCode != -1) {
                m_nString = (UINT)m_table[nSlot].nCode;
                continue;
            }
            m_table[nSlot] = {(int)m_nNext++, m_nString, (uint8_t)c};
            if ((int)i % 1000 == 0)
                m_progress.push_back((UINT)i);
            Bits(m_nString, m_nWidth);
            m_nString = c;
            if (m_nNext > LZW_MAX_CODE) {
                Bits(LZW_CODE_RESET, m_nWidth);
                Reset();
            } else if (m_nNext > m_nWidenAt) {
                Bits(LZW_CODE_WIDEN, m_nWidth);
                ++m_nWidth;
                m_nWidenAt = m_nWidenAt * 2 + 1;
            }
        }
    }

    // The whole file, header patched, as Close leaves it.
    Bytes Close()
    {
        Bits(m_nString, m_nWidth);
        Bits(LZW_CODE_END, m_nWidth);
        Bytes file = BytesOf("**++LZW ");
        for (UINT n : {m_nSize, (UINT)m_payload.size()})
            for (int k = 0; k < 4; ++k)
                file.push_back((uint8_t)(n >> (8 * k)));
        file.insert(file.end(), m_payload.begin(), m_payload.end());
        return file;
    }

    const std::vector<UINT>& Progress() const { return m_progress; }

private:
    struct Entry {
        int nCode;
        UINT nParent;
        uint8_t ch;
    };

    void Reset()
    {
        for (Entry& e : m_table)
            e.nCode = -1;
        m_nNext = LZW_FIRST_CODE;
        m_nWidth = LZW_MIN_BITS;
        m_nWidenAt = 511;
    }

    UINT Find(UINT nPrefix, UINT c) const
    {
        UINT nSlot = (c << 7) ^ nPrefix;
        const UINT nStep = nSlot == 0 ? 1 : LZW_TABLE_SIZE - nSlot;
        for (;;) {
            const Entry& e = m_table[nSlot];
            if (e.nCode == -1 || (e.nParent == nPrefix && e.ch == c))
                return nSlot;
            nSlot = nSlot >= nStep ? nSlot - nStep : nSlot + LZW_TABLE_SIZE - nStep;
        }
    }

    void Bits(UINT nCode, UINT nWidth)
    {
        for (UINT nMask = 1u << (nWidth - 1); nMask; nMask >>= 1) {
            if (nCode & nMask)
                m_nRack |= m_nMask;
            m_nMask >>= 1;
            if (m_nMask == 0) {
                Byte((uint8_t)m_nRack);
                m_nRack = 0;
                m_nMask = 0x80;
            }
        }
    }

    // The byte channel of a file created for writing: a full buffer goes
    // out when the next byte arrives, with progress at the new total.
    void Byte(uint8_t b)
    {
        if (m_nBuffered == COMPRESS_BUFFER_SIZE) {
            m_nTransferred += COMPRESS_BUFFER_SIZE;
            if (m_nTransferred % 1000 == 0)
                m_progress.push_back(m_nTransferred);
            m_nBuffered = 0;
        }
        ++m_nBuffered;
        m_payload.push_back(b);
    }

    std::vector<Entry> m_table = std::vector<Entry>(LZW_TABLE_SIZE);
    UINT m_nNext = 0, m_nWidth = 0, m_nWidenAt = 0;
    bool m_bStarted = false;
    UINT m_nString = 0;
    UINT m_nSize = 0;
    UINT m_nRack = 0, m_nMask = 0x80;
    UINT m_nBuffered = 0, m_nTransferred = 0;
    Bytes m_payload;
    std::vector<UINT> m_progress;
};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Inputs that reach the rare paths: several resets, strings far longer than
// a copy chunk, strings made of the code just given out (aaaa..., abab...),
// and runs that restart in every kind of state.
std::vector<std::pair<const char*, Bytes>> Inputs()
{
    Bytes ab;
    for (int i = 0; i < 40000; ++i)
        ab.push_back((uint8_t)("ab"[i % 2]));
    Bytes exe = TestProgramBytes();
    if (exe.size() > 1500000)
        exe.resize(1500000);
    return {
        {"random", PseudoRandomBytes(150000, 7)},
        {"zeros", Bytes(400000, 0)},
        // Strings so long that codes go out more than 1000 bytes apart.
        {"long zeros", Bytes(2500000, 0)},
        {"text", RepetitiveText(300000)},
        {"mixed", Cat({PseudoRandomBytes(50000, 1), RepetitiveText(60000), Bytes(30000, 0x55), ab,
                       PseudoRandomBytes(90000, 2), Bytes(17, 9), RepetitiveText(20000)})},
        {"executable", exe},
    };
}

struct Split {
    const char* name;
    std::function<size_t(size_t)> size;
};

const Split g_splits[] = {
    {"one call", nullptr},
    {"1 byte", [](size_t) { return (size_t)1; }},
    {"around a copy chunk", [](size_t i) { return (size_t)(15 + i % 4); }},
    {"primes", [](size_t i) { return (size_t)(i % 2 ? 4093 : 997); }},
    {"scattered", [](size_t i) { return (size_t)(i * 7919 % 70001 + 1); }},
};

TEST(LzwReferenceTest, FileAndProgressAreThoseOfTheModel)
{
    ScratchFolder folder;
    for (const auto& [name, data] : Inputs()) {
        if (data.empty())
            continue;
        for (const Split& split : {g_splits[0], g_splits[2], g_splits[4]}) {
            CReferenceLzw model;
            g_progress.clear();
            ProgressProc = RecordProgress;
            TzString path = folder.Wide("out.lzw");
            CLzwFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
            size_t nDone = 0;
            for (size_t nCall = 0; nDone < data.size(); ++nCall) {
                size_t n = split.size ? std::min(split.size(nCall), data.size() - nDone) : data.size();
                file.WriteData(data.data() + nDone, (UINT)n);
                model.Write(data, nDone, n);
                nDone += n;
            }
            file.Close();
            ProgressProc = nullptr;
            const Bytes expected = model.Close();
            const Bytes actual = ReadWholeFile(folder / "out.lzw");
            ASSERT_EQ(actual.size(), expected.size()) << name << ", " << split.name;
            EXPECT_TRUE(actual == expected) << name << ", " << split.name;
            EXPECT_EQ(g_progress, model.Progress()) << name << ", " << split.name;
        }
    }
}

TEST(LzwReferenceTest, AnySplitOfReadsAcrossResetsGivesTheData)
{
    ScratchFolder folder;
    for (const auto& [name, data] : Inputs()) {
        if (data.empty())
            continue;
        CReferenceLzw model;
        model.Write(data, 0, data.size());
        WriteWholeFile(folder / "in.lzw", model.Close());
        TzString path = folder.Wide("in.lzw");
        for (const Split& split : g_splits) {
            CLzwFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
            Bytes out;
            // A buffer larger than asked for, so a read that writes past
            // what it delivers would show.
            Bytes chunk;
            for (size_t nCall = 0; out.size() < data.size(); ++nCall) {
                size_t n = split.size ? std::min(split.size(nCall), data.size() - out.size()) : data.size();
                chunk.assign(n + 32, 0xEE);
                UINT nGot = file.Read(chunk.data(), (UINT)n);
                ASSERT_EQ(nGot, n) << name << ", " << split.name << " at " << out.size();
                for (size_t k = n; k < chunk.size(); ++k)
                    ASSERT_EQ(chunk[k], 0xEE) << name << ", " << split.name << ": written past the count";
                out.insert(out.end(), chunk.begin(), chunk.begin() + nGot);
            }
            EXPECT_TRUE(out == data) << name << ", " << split.name;
        }
    }
}

} // namespace
