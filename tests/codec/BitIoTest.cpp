// The bit channel: bit order, flushing, progress and reading past the end.
#include "CodecProbe.h"
#include "TestSupport.h"

#include "codec/BitCursor.h"

namespace {

// Drives the bit and byte functions of a channel object directly, through CChannelProbe, and
// compares the file written or the bits read with values worked out by hand or by a simple model.
// Writing tests close the file and then look at what follows the header; most reading tests lay
// down a 16-byte header and known bytes first. Progress goes to a plain function pointer, so
// RecordProgress can only collect into this file-wide vector, which has to be cleared before
// ProgressProc is set.
std::vector<UINT> g_progress;
void RecordProgress(UINT n)
{
    g_progress.push_back(n);
}

// Drops the 8-byte magic and the two 4-byte counters. A file shorter than that gives an empty
// result, so begin() + 16 cannot run past the end.
Bytes Payload(const ScratchFolder& folder, const char* name)
{
    Bytes all = ReadWholeFile(folder / name);
    return all.size() >= 16 ? Bytes(all.begin() + 16, all.end()) : Bytes();
}

TEST(BitIoTest, CodesArePackedMostSignificantBitFirst)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        void (*write)(CChannelProbe&);
        Bytes expected;
        UINT nPayload;
    } cases[] = {
        {"byte", [](CChannelProbe& f) { f.OutputBits(0x61, 8); }, {0x61}, 1},
        {"two 9-bit codes",
         [](CChannelProbe& f) {
             // The codes 001100001 and 001100010 join to 00110000 10011000 10. With no FlushBits
             // call the last two bits never become a byte, hence two payload bytes for 18 bits.
             f.OutputBits(0x61, 9);
             f.OutputBits(0x62, 9);
         },
         {0x30, 0x98},
         2},
        {"101 flushed",
         [](CChannelProbe& f) {
             f.OutputBit(1);
             f.OutputBit(0);
             // A nonzero argument counts as a single 1 bit, so 7 gives 1 and not 111. The flush
             // pads 101 with zeros to 10100000, which is 0xA0.
             f.OutputBit(7);
             f.FlushBits();
         },
         {0xA0},
         1},
        {"flush on a boundary",
         [](CChannelProbe& f) {
             // The bits end on a byte boundary here, so the flush must not add a padding byte.
             f.OutputBits(0xFFFF, 16);
             f.FlushBits();
         },
         {0xFF, 0xFF},
         2},
        {"32-bit code",
         [](CChannelProbe& f) {
             // One bit in front pushes the 32-bit code off the byte boundary. The 33 bits are 1,
             // 1, thirty zeros and 1, so the last one lands alone in a fifth byte, 0x80.
             f.OutputBit(1);
             f.OutputBits(0x80000001u, 32);
             f.FlushBits();
         },
         {0xC0, 0x00, 0x00, 0x00, 0x80},
         5},
    };
    for (const Case& c : cases) {
        TzString path = folder.Wide("bits");
        CChannelProbe file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        c.write(file);
        // Taken before Close, so the counter includes bytes that may still sit in the buffer.
        EXPECT_EQ(file.m_nPayloadSize, c.nPayload) << c.name;
        file.Close();
        EXPECT_EQ(Payload(folder, "bits"), c.expected) << c.name;
    }
}

TEST(BitIoTest, ProgressComesBeforeTheBitsAndOnlyOnMultiplesOf1000)
{
    ScratchFolder folder;
    g_progress.clear();
    ProgressProc = RecordProgress;
    TzString path = folder.Wide("bits");
    CChannelProbe file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // The third argument is the value reported and the fourth switches reporting on. 0 and 2000
    // are multiples of 1000 and are reported; 999 is not one, and 3000 comes with FALSE.
    file.OutputBits(1, 9, 0, TRUE);
    file.OutputBits(1, 9, 999, TRUE);
    file.OutputBits(1, 9, 2000, TRUE);
    file.OutputBits(1, 9, 3000, FALSE);
    ProgressProc = nullptr;
    EXPECT_EQ(g_progress, std::vector<UINT>({0, 2000}));
}

TEST(BitIoTest, ReaderTakesBitsAcrossBytesAndYieldsOnesPastTheEnd)
{
    ScratchFolder folder;
    Bytes content = BytesOf("**++LZW ");
    // Both counters in this header are 0, yet the two bytes after it are delivered: the bit reader
    // goes by the bytes present, not by the payload size claimed.
    content.resize(16, 0);
    content.push_back(0xAB);
    content.push_back(0xCD);
    WriteWholeFile(folder / "in", content);
    TzString path = folder.Wide("in");
    CChannelProbe file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    // 0xABCD splits into ABC, then D = 1101 as a single 1 and 101 = 5.
    EXPECT_EQ(file.InputBits(12), 0xABCu);
    EXPECT_EQ(file.InputBit(), 1) << "the top bit of the low half D";
    EXPECT_EQ(file.InputBits(3), 5u);
    EXPECT_EQ(file.InputBits(9), 0x1FFu) << "past the end every bit reads as 1";
    EXPECT_EQ(file.InputBits(32), 0xFFFFFFFFu);
}

// The cursor and the channel's own reads take turns on one file: across
// buffer refills, with the rack full or nearly empty at each hand-over, and
// past the end. Every code must be the file's bits (1s past the end). The
// last refill is a single byte, which the channel reads past its buffer.
TEST(BitIoTest, CursorAndChannelReadsTakeTheSameBitsInAnyMix)
{
    ScratchFolder folder;
    Bytes payload(2 * COMPRESS_BUFFER_SIZE + 1);
    // A fixed seed makes each run use the same bytes. Bits 16 to 23 are taken because the low bits
    // of such a generator repeat after a short period.
    uint32_t nSeed = 12345;
    for (BYTE& b : payload) {
        nSeed = nSeed * 1103515245u + 12345u;
        b = (BYTE)(nSeed >> 16);
    }
    Bytes content = BytesOf("**++LZW ");
    content.resize(16, 0);
    content.insert(content.end(), payload.begin(), payload.end());
    WriteWholeFile(folder / "in", content);
    // The reference model: it finds each bit from its absolute position, with no state to get out
    // of step. Position 9, for example, is byte 1 shifted right by 6.
    auto bitsAt = [&](uint64_t nPos, int nCount) {
        UINT n = 0;
        for (int i = 0; i < nCount; ++i, ++nPos)
            n = (n << 1) | (nPos / 8 < payload.size() ? (payload[nPos / 8] >> (7 - nPos % 8)) & 1 : 1);
        return n;
    };
    struct Case {
        const char* name;
        int nCursorCodes;  // codes read through a cursor, then
        int nChannelCodes; // codes read by InputBits, over and over
    } cases[] = {
        {"cursor alone", 1 << 30, 0},
        {"taking turns", 1, 1},
        {"long cursor runs", 5000, 3},
        {"long channel runs", 2, 700},
    };
    for (const Case& c : cases)
        for (int nFirstWidth = 9; nFirstWidth <= 15; ++nFirstWidth) {
            TzString path = folder.Wide("in");
            CChannelProbe file;
            ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
            // Going 40 bits past the end guarantees at least one code made wholly of 1s, as no
            // code is wider than 15 bits.
            const uint64_t nEnd = payload.size() * 8 + 40;
            uint64_t nPos = 0;
            int nWidth = nFirstWidth;
            bool bSame = true;
            while (nPos < nEnd && bSame) {
                {
                    // A new cursor starts from the channel's current place in each round. End
                    // comes before the InputBits loop, which must carry on at the very bit where
                    // the cursor stopped.
                    CBitCursor cursor(file);
                    for (int i = 0; i < c.nCursorCodes && nPos < nEnd && bSame; ++i) {
                        bSame = cursor.Get(nWidth) == bitsAt(nPos, nWidth);
                        nPos += (uint64_t)nWidth;
                        nWidth = nWidth == 15 ? 9 : nWidth + 1;
                    }
                    cursor.End();
                }
                for (int i = 0; i < c.nChannelCodes && nPos < nEnd && bSame; ++i) {
                    bSame = file.InputBits(nWidth) == bitsAt(nPos, nWidth);
                    nPos += (uint64_t)nWidth;
                    nWidth = nWidth == 15 ? 9 : nWidth + 1;
                }
            }
            // nPos has already moved on when a mismatch ends the loops, so the bit printed is the
            // one just after the first wrong code.
            EXPECT_TRUE(bSame) << c.name << ", first width " << nFirstWidth << ": bit " << nPos;
            EXPECT_TRUE(file.ReadPastEnd()) << c.name;
        }
}

TEST(BitIoTest, ReadByteIsMinusOneOnceExhausted)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "in", Bytes({7}));
    TzString path = folder.Wide("in");
    CChannelProbe file(COMPRESS_NONE);
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(file.ReadByte(), 7);
    EXPECT_EQ(file.ReadByte(), -1);
    EXPECT_EQ(file.ReadByte(), -1);
}

TEST(BitIoTest, WritingToAReaderChangesNothingButTheCounter)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "in", Bytes({1, 2, 3}));
    TzString path = folder.Wide("in");
    CChannelProbe file(COMPRESS_NONE);
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    // An untyped file has its length as payload size, 3 here; WriteByte raises that to 4 while the
    // file keeps its three bytes.
    UINT nPayload = file.m_nPayloadSize;
    file.WriteByte(9);
    EXPECT_EQ(file.m_nPayloadSize, nPayload + 1);
    file.Close();
    EXPECT_EQ(ReadWholeFile(folder / "in"), Bytes({1, 2, 3}));
}

} // namespace
