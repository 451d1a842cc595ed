// Codec objects on attached memory: the same bytes, counters, flush points
// and header patch as on files, through the ordinary Open/Read/WriteData/Close.
#include "CodecProbe.h"
#include "TestSupport.h"

#include "codec/CompressedFileFactory.h"

#include <memory>

namespace {

// Runs the same data through codec objects attached to a byte vector and through ones opened on
// disk, and expects identical bytes and counters. The order is the one for files with one step in
// front: attach, open with a null path, read or write, close. Sinks are compared with whole files
// after the close, because the last partial buffer and the header sizes arrive only then. Progress
// calls are gathered in this shared vector, which the fixture empties before each test, while the
// global callback is cleared after it.
std::vector<UINT> g_progress;
void RecordProgress(UINT n)
{
    g_progress.push_back(n);
}

std::unique_ptr<CCompressedFile> Writer(int nType)
{
    return std::unique_ptr<CCompressedFile>(CreateCompressedFile(nullptr, nullptr, nType));
}

// The types whose codec the factory makes today (a type without one gets
// the pass-through class).
std::vector<int> BuiltTypes()
{
    std::vector<int> types;
    // Relies on the type constants being consecutive integers from COMPRESS_NONE to COMPRESS_LZW.
    for (int nType = COMPRESS_NONE; nType <= COMPRESS_LZW; ++nType) {
        std::unique_ptr<CCompressedFile> file = Writer(nType);
        // The plain type is itself served by CUncompressedFile, so the cast could not tell it from
        // the fallback; it is let through before the cast is tried.
        if (nType == COMPRESS_NONE || !dynamic_cast<CUncompressedFile*>(file.get()))
            types.push_back(nType);
    }
    return types;
}

struct Sample {
    const char* name;
    Bytes data;
};

// Sizes around the 32000-byte buffer and data that compresses well or not.
std::vector<Sample> Samples()
{
    return {
        {"empty", {}},
        {"one byte", Bytes(1, 'x')},
        {"one buffer", PseudoRandomBytes(32000, 1)},
        {"one buffer and a byte", PseudoRandomBytes(32001, 2)},
        {"text", RepetitiveText(150000)},
        {"random", PseudoRandomBytes(70000, 3)},
    };
}

class MemoryModeTest : public ::testing::Test {
protected:
    void SetUp() override { g_progress.clear(); }
    // Done here and not at the end of a test, because a failed ASSERT returns early and would
    // leave the callback set for later tests.
    void TearDown() override { ProgressProc = nullptr; }

    // Gives the reference bytes for the memory tests. Each call reuses the name "out", so
    // modeCreate has to drop what the previous call left.
    Bytes WriteToFile(int nType, const Bytes& data)
    {
        std::unique_ptr<CCompressedFile> file = Writer(nType);
        TzString path = folder.Wide("out");
        EXPECT_TRUE(file->Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file->WriteData(data.data(), (UINT)data.size());
        file->Close();
        return ReadWholeFile(folder / "out");
    }
    ScratchFolder folder;
};

TEST_F(MemoryModeTest, EveryCodecWritesToMemoryWhatItWritesToAFile)
{
    for (int nType : BuiltTypes())
        for (const Sample& sample : Samples()) {
            Bytes expected = WriteToFile(nType, sample.data);
            std::unique_ptr<CCompressedFile> file = Writer(nType);
            // Starts non-empty so that a create that kept the old bytes would show as a mismatch.
            Bytes sink = BytesOf("old content is replaced");
            ASSERT_TRUE(file->AttachMemory(&sink));
            ASSERT_TRUE(file->Open(nullptr, CFile::modeCreate | CFile::modeWrite));
            file->WriteData(sample.data.data(), (UINT)sample.data.size());
            file->Close();
            EXPECT_EQ(sink, expected) << "type " << nType << ", " << sample.name;
        }
}

TEST_F(MemoryModeTest, EveryCodecReadsFromMemoryWhatItReadsFromAFile)
{
    for (int nType : BuiltTypes())
        for (const Sample& sample : Samples()) {
            Bytes stored = WriteToFile(nType, sample.data);
            // The class is chosen from the stored bytes, not from nType, so this also checks that
            // the written magic leads back to the same type.
            std::unique_ptr<CCompressedFile> file(
                CreateCompressedFile(nullptr, nullptr, DetectCompressionTypeOfData(stored.data(), stored.size())));
            ASSERT_TRUE(file->AttachMemory(stored.data(), stored.size()));
            ASSERT_TRUE(file->Open(nullptr, CFile::modeRead));
            EXPECT_EQ(file->m_nCompressionType, nType) << "taken from the magic in memory";
            EXPECT_EQ(file->m_nUncompressedSize, sample.data.size()) << "type " << nType << ", " << sample.name;
            // Readers stop at the header's size: the last code may end in
            // bits that were never written.
            Bytes back(sample.data.size());
            // For the empty sample this asks for 0 bytes and expects 0 back.
            EXPECT_EQ(file->Read(back.data(), (UINT)back.size()), sample.data.size());
            EXPECT_EQ(back, sample.data) << "type " << nType << ", " << sample.name;
            file->Close();
        }
}

TEST_F(MemoryModeTest, FullBufferGoesOutOnlyWhenTheNextByteArrives)
{
    ProgressProc = RecordProgress;
    Bytes sink;
    // The plain type writes no header, so the sink's size is exactly the number of payload bytes
    // flushed.
    CChannelProbe file(COMPRESS_NONE);
    ASSERT_TRUE(file.AttachMemory(&sink));
    ASSERT_TRUE(file.Open(nullptr, CFile::modeCreate | CFile::modeWrite));
    Bytes data = PseudoRandomBytes(32001, 4);
    file.WriteBytes(data.data(), 32000, TRUE);
    EXPECT_TRUE(sink.empty());
    EXPECT_TRUE(g_progress.empty());
    // Byte 32001 finds the buffer full: the 32000 bytes go out with one progress call at that
    // total, and the new byte stays buffered until Close.
    file.WriteBytes(data.data() + 32000, 1, TRUE);
    EXPECT_EQ(sink.size(), 32000u);
    EXPECT_EQ(g_progress, std::vector<UINT>({32000}));
    file.Close();
    EXPECT_EQ(sink, data);
}

TEST_F(MemoryModeTest, AppendingAddsCountersAndPayloadAtTheOldEnd)
{
    // The same append on a file and on memory.
    const Bytes base(5, 'x');
    // 96001 bytes, more than three buffers, so the counters near the start have long been flushed
    // when the close goes back to patch them.
    const Bytes data(3 * 32000 + 1, 0x55);
    WriteWholeFile(folder / "base", base);
    CChannelProbe onFile(COMPRESS_LZW);
    // Without modeCreate the five old bytes stay and writing continues after them.
    ASSERT_TRUE(onFile.Open(folder.Wide("base").c_str(), CFile::modeWrite));
    onFile.WriteBytes(data.data(), (UINT)data.size(), TRUE);
    // Not the real count of 96001: four different bytes make a wrong byte order visible. Stored
    // low byte first, they read 0D 0C 0B 0A from offset 5.
    onFile.m_nUncompressedSize = 0x0A0B0C0D;
    onFile.CloseWithHeader();

    Bytes sink = base;
    CChannelProbe inMemory(COMPRESS_LZW);
    ASSERT_TRUE(inMemory.AttachMemory(&sink));
    ASSERT_TRUE(inMemory.Open(nullptr, CFile::modeWrite));
    EXPECT_EQ(inMemory.m_nHeaderPos, 5u);
    // 5 old bytes plus two 4-byte counters. An append writes no magic, so the counters start right
    // at the old end.
    EXPECT_EQ(inMemory.m_nTransferred, 13u);
    EXPECT_EQ(inMemory.m_nCompressionType, COMPRESS_NONE) << "taken from what the sink holds";
    inMemory.WriteBytes(data.data(), (UINT)data.size(), TRUE);
    inMemory.m_nUncompressedSize = 0x0A0B0C0D;
    inMemory.CloseWithHeader();
    {
        Bytes unpatched = base;
        CChannelProbe closed(COMPRESS_LZW);
        ASSERT_TRUE(closed.AttachMemory(&unpatched));
        ASSERT_TRUE(closed.Open(nullptr, CFile::modeWrite));
        closed.m_nUncompressedSize = 0x0A0B0C0D;
        // Plain Close leaves the reserved counters alone even though the size field was set; only
        // CloseWithHeader fills them in.
        closed.Close();
        EXPECT_EQ(Bytes(unpatched.begin() + 5, unpatched.begin() + 13), Bytes(8, 0)) << "zeros unless patched";
    }
    EXPECT_EQ(sink, ReadWholeFile(folder / "base"));
    EXPECT_EQ(Bytes(sink.begin() + 5, sink.begin() + 9), Bytes({0x0D, 0x0C, 0x0B, 0x0A}));
}

TEST_F(MemoryModeTest, ReadingSetsCountersFromHeaderOrLength)
{
    for (const HeaderCase& c : HeaderCases()) {
        EXPECT_EQ(DetectCompressionTypeOfData(c.content.data(), c.content.size()), c.nType) << c.name;
        CChannelProbe probe(COMPRESS_NONE);
        ASSERT_TRUE(probe.AttachMemory(c.content.data(), c.content.size()));
        ASSERT_TRUE(probe.Open(nullptr, CFile::modeRead)) << c.name;
        EXPECT_EQ(probe.m_nCompressionType, c.nType) << c.name;
        EXPECT_EQ(probe.m_nUncompressedSize, c.nUncompressed) << c.name;
        EXPECT_EQ(probe.m_nPayloadSize, c.nPayload) << c.name;
        // The payload follows: 16 (typed) or 0 (plain) bytes in.
        Bytes rest(c.content.size());
        // Asks for the whole content length, which is more than a typed payload holds, then trims
        // the buffer to the count returned.
        rest.resize(probe.ReadBytes(rest.data(), (UINT)rest.size()));
        // The clamp keeps the iterator below inside the content when a typed case is shorter than
        // a full 16-byte header.
        size_t nSkip = c.nType == COMPRESS_NONE ? 0 : std::min<size_t>(16, c.content.size());
        EXPECT_EQ(rest, Bytes(c.content.begin() + nSkip, c.content.end())) << c.name;
    }
}

TEST_F(MemoryModeTest, MisuseIsRefusedOrRaised)
{
    Bytes data = BytesOf("data");
    Bytes sink;
    {
        CUncompressedFile reader;
        ASSERT_TRUE(reader.AttachMemory(data.data(), data.size()));
        // A refused Open leaves the memory attached and the object closed, so the valid Open
        // further down still succeeds.
        EXPECT_FALSE(reader.Open(nullptr, CFile::modeCreate | CFile::modeWrite)) << "read-only memory";
        EXPECT_FALSE(reader.Open(nullptr, CFile::modeRead | CFile::shareDenyWrite)) << "flags are checked as for files";
        ASSERT_TRUE(reader.Open(nullptr, CFile::modeRead));
        EXPECT_FALSE(reader.AttachMemory(&sink)) << "not while open";
        EXPECT_FALSE(reader.DetachMemory()) << "not while open";
    }
    {
        CUncompressedFile writer;
        EXPECT_FALSE(writer.AttachMemory(nullptr));
        // The refused null sink just before must not stop a valid one from being attached.
        ASSERT_TRUE(writer.AttachMemory(&sink));
        EXPECT_FALSE(writer.Open(nullptr, CFile::modeRead)) << "a sink is not read";
    }
    {
        // A sink cut short after Open loses the header: the patch fails.
        CChannelProbe writer(COMPRESS_LZW);
        ASSERT_TRUE(writer.AttachMemory(&sink));
        ASSERT_TRUE(writer.Open(nullptr, CFile::modeCreate | CFile::modeWrite));
        // Creating puts the whole header in the sink at once: 8 bytes of magic and two 4-byte
        // counters.
        ASSERT_EQ(sink.size(), 16u);
        // Keeps the magic and the first counter (bytes 8 to 11) but cuts off the second (bytes 12
        // to 15), so the patch no longer fits.
        sink.resize(12);
        EXPECT_THROW(writer.CloseWithHeader(), CFileException);
    }
}

TEST_F(MemoryModeTest, DetachedObjectWorksOnFilesAgain)
{
    Bytes sink;
    CUncompressedFile file;
    ASSERT_TRUE(file.AttachMemory(&sink));
    ASSERT_TRUE(file.DetachMemory());
    EXPECT_FALSE(file.IsMemory());
    TzString path = folder.Wide("plain");
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // The temporary vector lives until the end of the full expression, so its pointer is valid for
    // the whole call.
    file.WriteData(BytesOf("abc").data(), 3);
    file.Close();
    // Still empty after a write and a close, so nothing reached the detached sink.
    EXPECT_TRUE(sink.empty());
    EXPECT_EQ(ReadWholeFile(folder / "plain"), BytesOf("abc"));
}

} // namespace
