// The byte channel in calls of any size against the same bytes one at a
// time: the same file, the same progress calls, the same counters.
#include "CodecProbe.h"
#include "TestSupport.h"

#include <functional>

namespace {

// Compares the byte channel with itself: a run in single-byte calls is the reference, and runs
// with other call sizes must match it in every observed result. Write carries one output file from
// Open to Close and returns what it left behind as a Written, using g_progress as scratch space
// that it clears at the start. Reading is checked with two objects moving in step over equal
// files, one in chunks and one byte by byte.
std::vector<UINT> g_progress;
void RecordProgress(UINT n)
{
    g_progress.push_back(n);
}

struct Written {
    Bytes file;
    std::vector<UINT> progress;
    UINT nTransferred = 0, nPayload = 0, nUncompressed = 0;
    bool operator==(const Written& o) const
    {
        return file == o.file && progress == o.progress && nTransferred == o.nTransferred && nPayload == o.nPayload &&
               nUncompressed == o.nUncompressed;
    }
};

// Writes data through WriteBytes in calls of the sizes split gives.
Written Write(const ScratchFolder& folder, int nType, const Bytes& data, const std::function<size_t(size_t)>& split)
{
    g_progress.clear();
    ProgressProc = RecordProgress;
    TzString path = folder.Wide("out");
    CChannelProbe file(nType);
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // The last call is cut to what is left. A split must never return 0, since nDone would then
    // stand still and the loop would not end.
    for (size_t nDone = 0, nCall = 0; nDone < data.size(); ++nCall) {
        size_t n = std::min(split(nCall), data.size() - nDone);
        file.WriteBytes(data.data() + nDone, (UINT)n, TRUE);
        nDone += n;
    }
    Written w;
    // The counters are read while the file is open, but its content only after Close, because the
    // last buffer stays in memory until then. The callback also stays set through Close, so
    // progress reported while closing is recorded too.
    w.nTransferred = file.m_nTransferred;
    w.nPayload = file.m_nPayloadSize;
    w.nUncompressed = file.m_nUncompressedSize;
    file.Close();
    ProgressProc = nullptr;
    w.progress = g_progress;
    w.file = ReadWholeFile(folder / "out");
    return w;
}

// Sizes just below, at and just above the 32000-byte buffer, then around two buffers, one call for
// everything, and scattered sizes from 1 to 100003 (calls 0, 1 and 2 give 1, 7920 and 15839).
const std::function<size_t(size_t)> g_splits[] = {
    [](size_t) { return (size_t)31999; },   [](size_t) { return (size_t)32000; },
    [](size_t) { return (size_t)32001; },   [](size_t i) { return (size_t)(i % 2 ? 64000 : 64001); },
    [](size_t) { return (size_t)1000000; }, [](size_t i) { return (size_t)(i * 7919 % 100003 + 1); },
};

TEST(ByteChannelTest, WritesOfAnySizeGiveTheFileAndProgressOfSingleBytes)
{
    ScratchFolder folder;
    for (size_t nSize : {(size_t)32000, (size_t)64000, (size_t)64001, (size_t)300000, (size_t)1000000}) {
        const Bytes data = PseudoRandomBytes(nSize, (uint32_t)nSize);
        for (int nType : {COMPRESS_NONE, COMPRESS_LZW}) {
            const Written bytewise = Write(folder, nType, data, [](size_t) { return (size_t)1; });
            // Guards the comparison below: above one buffer the reference must hold progress
            // calls, or two empty lists would agree and prove nothing.
            EXPECT_FALSE(bytewise.progress.empty() && nSize > 32000);
            for (const auto& split : g_splits)
                EXPECT_TRUE(Write(folder, nType, data, split) == bytewise) << nSize << " bytes, type " << nType;
        }
    }
}

TEST(ByteChannelTest, ReadsOfAnySizeGiveTheBytesAndCountersOfSingleBytes)
{
    ScratchFolder folder;
    const Bytes data = PseudoRandomBytes(200000, 5);
    // Two copies: every open is exclusive.
    WriteWholeFile(folder / "in1", data);
    WriteWholeFile(folder / "in2", data);
    for (const auto& split : g_splits) {
        CChannelProbe bytewise(COMPRESS_NONE), chunked(COMPRESS_NONE);
        ASSERT_TRUE(bytewise.Open(folder.Wide("in1").c_str(), CFile::modeRead));
        ASSERT_TRUE(chunked.Open(folder.Wide("in2").c_str(), CFile::modeRead));
        Bytes got;
        // Ends at the first read that delivers less than it was asked for. With chunks of 32000,
        // six full ones give 192000 bytes and the seventh returns 8000.
        for (size_t nCall = 0;; ++nCall) {
            Bytes chunk(split(nCall));
            const UINT n = chunked.ReadBytes(chunk.data(), (UINT)chunk.size());
            for (UINT k = 0; k < n; ++k) {
                BYTE b;
                ASSERT_EQ(bytewise.ReadBytes(&b, 1), 1u);
                ASSERT_EQ(b, chunk[k]);
            }
            // Checked after each chunk, not just at the end, so a difference that later evens out
            // still shows.
            EXPECT_EQ(chunked.m_nTransferred, bytewise.m_nTransferred) << "after " << got.size() + n;
            EXPECT_EQ(chunked.m_nBufCount, bytewise.m_nBufCount) << "after " << got.size() + n;
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
            if (n < chunk.size())
                break;
        }
        EXPECT_TRUE(got == data);
        // The single-byte reader has taken only the bytes the chunked one delivered, so one
        // further read shows that it ends at the same place.
        BYTE b;
        EXPECT_EQ(bytewise.ReadBytes(&b, 1), 0u);
    }
}

} // namespace
