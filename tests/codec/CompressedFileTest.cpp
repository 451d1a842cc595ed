// The container, the byte channel's flush and progress rules, type
// detection and the factory.
#include "CodecProbe.h"
#include "TestSupport.h"

#include "codec/CompressedFileFactory.h"
#include "codec/LzwFile.h"
#include "platform/FaultInjection.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <typeinfo>

namespace {

// Checks the container from the outside: the bytes on disk, the counters in the object and the
// class the factory returns. The header these tests rely on is an 8-byte magic, then the
// uncompressed size and the payload size, four bytes each with the low byte first. Tests that need
// the counters or a header patch on demand use CChannelProbe, the others CUncompressedFile or the
// factory. The fixture sets ProgressProc for each test, so flushes report into g_progress.
std::vector<UINT> g_progress;
void RecordProgress(UINT n)
{
    g_progress.push_back(n);
}

class CompressedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_progress.clear();
        ProgressProc = RecordProgress;
    }
    // Runs even when an ASSERT has ended the test early, so the global callback does not stay set
    // for later tests.
    void TearDown() override { ProgressProc = nullptr; }
    ScratchFolder folder;
};

TEST_F(CompressedFileTest, FullBufferGoesOutOnlyWhenTheNextByteArrives)
{
    TzString path = folder.Wide("plain");
    CChannelProbe file(COMPRESS_NONE);
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // One byte more than the 32000-byte buffer: the first call fills it exactly and the second
    // forces it out.
    Bytes data = PseudoRandomBytes(32001, 1);
    file.WriteBytes(data.data(), 32000, TRUE);
    // Asked through the open handle: the file is opened exclusively on Windows.
    EXPECT_EQ(file.GetLength(), 0u) << "a full buffer stays until a further byte";
    EXPECT_TRUE(g_progress.empty());
    file.WriteBytes(data.data() + 32000, 1, TRUE);
    EXPECT_EQ(file.GetLength(), 32000u);
    // The value reported is the number of bytes gone to the file, 32000, while both size counters
    // below already include the byte still in the buffer.
    EXPECT_EQ(g_progress, std::vector<UINT>({32000}));
    EXPECT_EQ(file.m_nUncompressedSize, 32001u);
    EXPECT_EQ(file.m_nPayloadSize, 32001u);
    file.Close();
    EXPECT_EQ(ReadWholeFile(folder / "plain"), data);
}

TEST_F(CompressedFileTest, AppendedPartReportsProgressOnlyOnMultiplesOf1000)
{
    WriteWholeFile(folder / "base", Bytes(5, 'x'));
    TzString path = folder.Wide("base");
    CChannelProbe file(COMPRESS_LZW);
    // modeWrite without modeCreate keeps the existing content and appends. The old length, 5,
    // becomes the header position; no magic is written, only the two 4-byte counters, which gives
    // 13 bytes transferred.
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeWrite));
    EXPECT_EQ(file.m_nHeaderPos, 5u);
    EXPECT_EQ(file.m_nTransferred, 13u) << "the old end plus the two counters";
    // Three buffers and one byte, so that three full buffers go out, at counts that all end in
    // 013.
    Bytes data(3 * 32000 + 1, 0x55);
    file.WriteBytes(data.data(), (UINT)data.size(), TRUE);
    // 13 + 32000k is never a multiple of 1000.
    EXPECT_TRUE(g_progress.empty());
    // A plain Close on the probe does not patch, because its EndStream returns FALSE unless
    // CloseWithHeader is running. The counters therefore stay zero although data was written.
    file.Close();
    Bytes all = ReadWholeFile(folder / "base");
    ASSERT_EQ(all.size(), 5u + 8u + data.size());
    EXPECT_EQ(Bytes(all.begin() + 5, all.begin() + 13), Bytes(8, 0)) << "counters are zeros until patched";
}

TEST_F(CompressedFileTest, CreatedTypedFileHasMagicAndZeroCountersUntilPatched)
{
    TzString path = folder.Wide("typed");
    CChannelProbe file(COMPRESS_LZSS);
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.WriteByte(0xAB);
    // Set by hand, with four different bytes, so that the patched header shows the byte order: 4,
    // 3, 2, 1 on disk. The first Close must leave zeros in spite of this value.
    file.m_nUncompressedSize = 0x01020304;
    file.Close();
    Bytes expected = BytesOf("**++LZSS");
    expected.resize(16, 0);
    expected.push_back(0xAB);
    EXPECT_EQ(ReadWholeFile(folder / "typed"), expected);
    CChannelProbe patching(COMPRESS_LZSS);
    // modeCreate empties the file left by the first half, so the bytes compared below all come
    // from this object.
    ASSERT_TRUE(patching.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    patching.WriteByte(0xAB);
    patching.m_nUncompressedSize = 0x01020304;
    patching.CloseWithHeader();
    Bytes patched = ReadWholeFile(folder / "typed");
    EXPECT_EQ(Bytes(patched.begin() + 8, patched.end()), Bytes({4, 3, 2, 1, 1, 0, 0, 0, 0xAB}));
}

TEST_F(CompressedFileTest, HeaderPatchGoesThroughTheOpenFileAndItsFailureIsRaised)
{
    // Whatever is put under the name meanwhile, the file written is patched.
    // (Windows lets no one move a file this process holds open.)
    CChannelProbe file(COMPRESS_LZW);
    ASSERT_TRUE(file.Open(folder.Wide("moved").c_str(), CFile::modeCreate | CFile::modeWrite));
    file.WriteByte(0xCD);
    file.m_nUncompressedSize = 7;
    // Where the rename succeeds, the open handle follows the file to its new name and the old name
    // is free for a decoy. Where it fails, the file is still under its first name and only the
    // patch itself is checked.
    const bool bMoved = std::rename((folder / "moved").c_str(), (folder / "elsewhere").c_str()) == 0;
    if (bMoved)
        WriteWholeFile(folder / "moved", BytesOf("someone else's"));
    file.CloseWithHeader();
    if (bMoved) {
        EXPECT_EQ(ReadWholeFile(folder / "moved"), BytesOf("someone else's"));
    }
    Bytes patched = ReadWholeFile(folder / (bMoved ? "elsewhere" : "moved"));
    // 16 header bytes and the single payload byte. The decoy must keep its text, which shows that
    // the patch did not reopen the file by name.
    ASSERT_EQ(patched.size(), 17u);
    EXPECT_EQ(Bytes(patched.begin() + 8, patched.end()), Bytes({7, 0, 0, 0, 1, 0, 0, 0, 0xCD}));

    // The patch is the write after the buffered payload's.
    CChannelProbe failing(COMPRESS_LZW);
    ASSERT_TRUE(failing.Open(folder.Wide("full").c_str(), CFile::modeCreate | CFile::modeWrite));
    failing.WriteByte(0xCD);
    // Armed after Open, so that the header written there does not count: write 1 is the buffered
    // byte and write 2 the patch, which fails as on a full disk.
    TzArmFault(TZ_FAULT_WRITE, 2, ENOSPC);
    EXPECT_THROW(failing.CloseWithHeader(), CFileException);
    TzDisarmFault();
}

TEST_F(CompressedFileTest, OpenAcceptsExactlyThreeFlagValues)
{
    WriteWholeFile(folder / "f", BytesOf("data"));
    TzString path = folder.Wide("f");
    // None of these is modeRead, modeWrite or modeCreate with modeWrite. Even an added share flag
    // is refused, so callers must pass the exact value.
    for (UINT flags : {CFile::modeRead | CFile::shareDenyWrite, (UINT)CFile::modeReadWrite, (UINT)CFile::modeCreate,
                       CFile::modeCreate | CFile::modeReadWrite}) {
        // A new object for each value, so an earlier refusal cannot influence the next one.
        CUncompressedFile file;
        EXPECT_FALSE(file.Open(path.c_str(), flags)) << std::hex << flags;
    }
    CUncompressedFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
}

TEST_F(CompressedFileTest, ReadingSetsCountersFromHeaderOrLength)
{
    for (const HeaderCase& c : HeaderCases()) {
        WriteWholeFile(folder / "in", c.content);
        TzString path = folder.Wide("in");
        EXPECT_EQ(DetectCompressionType(path.c_str()), c.nType) << c.name;
        // CUncompressedFile opens typed files as well and takes over the type found in them. Its
        // payload size is compared for plain files only; the probe below checks both counters for
        // every case.
        CUncompressedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead)) << c.name;
        EXPECT_EQ(file.m_nCompressionType, c.nType) << c.name;
        if (c.nType == COMPRESS_NONE) {
            EXPECT_EQ(file.m_nPayloadSize, c.nPayload) << c.name;
        }
        file.Close();
        CChannelProbe probe(COMPRESS_NONE);
        ASSERT_TRUE(probe.Open(path.c_str(), CFile::modeRead));
        // A counter that is not there in full reads as 0: the "half header" case has all four
        // bytes of the first, giving 5, but only one byte of the second.
        EXPECT_EQ(probe.m_nUncompressedSize, c.nUncompressed) << c.name;
        EXPECT_EQ(probe.m_nPayloadSize, c.nPayload) << c.name;
    }
}

TEST_F(CompressedFileTest, DetectionFailsSafeOnShortOrMissingFiles)
{
    WriteWholeFile(folder / "short", BytesOf("**++LZ"));
    // Six of the eight magic bytes are not enough. A missing file gives the same answer as a plain
    // one, so callers cannot use this result to learn whether the file exists.
    EXPECT_EQ(DetectCompressionType(folder.Wide("short").c_str()), COMPRESS_NONE);
    EXPECT_EQ(DetectCompressionType(folder.Wide("missing").c_str()), COMPRESS_NONE);
    EXPECT_EQ(DetectCompressionType(folder.Wide("").c_str()), COMPRESS_NONE) << "a folder is not a file";
    EXPECT_EQ(DetectCompressionType(nullptr), COMPRESS_NONE);
}

TEST_F(CompressedFileTest, FactoryPicksClassByPathThenByType)
{
    // A whole LZW file of "abc": magic, sizes 3 and 4, payload.
    const Bytes lzw({0x2A, 0x2A, 0x2B, 0x2B, 0x4C, 0x5A, 0x57, 0x20, 3, 0, 0, 0, 4, 0, 0, 0, 0x30, 0x98, 0x8C, 0x70});
    // The payload starts with the 9-bit codes 0x61, 0x62 and 0x63, which are "abc". They take 27
    // of the 32 bits, and the five left over are too few for another code.
    WriteWholeFile(folder / "lzw", lzw);
    // Removes the callback SetUp has set, so that finding RecordProgress afterwards proves the
    // factory set it.
    ProgressProc = nullptr;
    // Type 5 belongs to no codec and would give a CUncompressedFile, as shown further down.
    // Getting a CLzwFile can only come from the magic in the file.
    std::unique_ptr<CCompressedFile> byPath(CreateCompressedFile(folder.Wide("lzw").c_str(), RecordProgress, 5));
    EXPECT_NE(dynamic_cast<CLzwFile*>(byPath.get()), nullptr) << "the path wins over the type";
    EXPECT_EQ(ProgressProc.load(), &RecordProgress);
    ASSERT_TRUE(byPath->Open(folder.Wide("lzw").c_str(), CFile::modeRead));
    EXPECT_EQ(byPath->m_nUncompressedSize, 3u);
    EXPECT_EQ(byPath->m_nPayloadSize, 4u);
    Bytes back(4);
    // One byte more is asked for than the stream holds, so the read also has to recognise the end.
    EXPECT_EQ(byPath->Read(back.data(), 4), 3u);
    back.resize(3);
    EXPECT_EQ(back, BytesOf("abc"));
    byPath->Close();
    std::unique_ptr<CCompressedFile> byType(CreateCompressedFile(TZTEXT(""), nullptr, COMPRESS_LZW));
    EXPECT_NE(dynamic_cast<CLzwFile*>(byType.get()), nullptr);
    EXPECT_EQ(ProgressProc.load(), &RecordProgress) << "a null callback leaves the old one";
    std::unique_ptr<CCompressedFile> other(CreateCompressedFile(nullptr, nullptr, 5));
    EXPECT_NE(dynamic_cast<CUncompressedFile*>(other.get()), nullptr);
    // A path that names no file still wins over the type: detection finds no codec, so the LZW
    // request is ignored. The factory reports no error; the failure shows up at Open.
    std::unique_ptr<CCompressedFile> missing(CreateCompressedFile(folder.Wide("nope").c_str(), nullptr, COMPRESS_LZW));
    EXPECT_NE(dynamic_cast<CUncompressedFile*>(missing.get()), nullptr);
    EXPECT_FALSE(missing->Open(folder.Wide("nope").c_str(), CFile::modeRead));
    // Every object names its own type from the start, before Open.
    for (int nType : {COMPRESS_NONE, COMPRESS_HUFFMAN, COMPRESS_LZSS, COMPRESS_LZW}) {
        std::unique_ptr<CCompressedFile> file(CreateCompressedFile(nullptr, nullptr, nType));
        EXPECT_EQ(file->m_nCompressionType, nType);
    }
}

TEST_F(CompressedFileTest, UncompressedWriterWritesExactlyTheData)
{
    // Nothing, one byte, exactly one buffer, and several buffers with a partly filled last one.
    for (size_t n : {(size_t)0, (size_t)1, (size_t)32000, (size_t)100000}) {
        Bytes data = PseudoRandomBytes(n, (uint32_t)n);
        TzString path = folder.Wide("out");
        CUncompressedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.WriteData(data.data(), (UINT)n);
        EXPECT_EQ(file.m_nUncompressedSize, n);
        EXPECT_EQ(file.m_nPayloadSize, n);
        file.Close();
        EXPECT_EQ(ReadWholeFile(folder / "out"), data) << n;
        CUncompressedFile reader;
        ASSERT_TRUE(reader.Open(path.c_str(), CFile::modeRead));
        // Ten spare bytes make the read run into the end of the file, so its result must be n and
        // not the size asked for.
        Bytes back(n + 10);
        EXPECT_EQ(reader.Read(back.data(), (UINT)back.size()), n) << "short only at the end of the file";
        back.resize(n);
        EXPECT_EQ(back, data);
    }
}

TEST_F(CompressedFileTest, OverlongPathIsRefusedNotCut)
{
    // The name alone has COMPRESS_MAX_PATH characters, so with the folder in front the path is
    // over the limit. Cutting it would create a file under a different name.
    TzString path = folder.Wide(std::string(COMPRESS_MAX_PATH, 'a'));
    CUncompressedFile file;
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
}

TEST_F(CompressedFileTest, DisplayNamesArePaddedTo26)
{
    for (const WCHAR* name : g_szCompressionName)
        EXPECT_EQ(TzStrLen(name), 26u) << TzToUtf8(name);
    // The trailing space is part of the magic: it brings the three-letter name up to the eight
    // bytes that "**++LZSS" and "**++HUFF" have.
    EXPECT_EQ(std::string(g_szCompressionMagic[COMPRESS_LZW]), "**++LZW ");
}

} // namespace
