// What every compressing codec promises its callers: the factory picks it by
// its magic, data handed over in the transcoder's blocks gives the payload of
// one call and expands back, and a header that cannot be patched is raised.
#include "CodecRoundTrip.h"

#include "codec/CompressedFileFactory.h"
#include "codec/HuffmanFile.h"
#include "codec/LzssFile.h"
#include "codec/LzwFile.h"
#include "platform/FaultInjection.h"
#include "transcode/Transcode.h"

#include <cerrno>
#include <memory>
#include <ostream>
#include <typeinfo>

namespace {

struct CodecCase {
    const char* pszName;
    int nType;
    // A short input whose end code the writer puts out whole.
    const char* pszWholeEnd;
    CCompressedFile* (*pfnMake)();
    Bytes (*pfnCompress)(const Bytes&);
    Bytes (*pfnExpand)(const Bytes&, size_t, const CallSizes&);
};

template <class TCodec> CodecCase MakeCase(const char* pszName, int nType, const char* pszWholeEnd)
{
    return {pszName,
            nType,
            pszWholeEnd,
            [] { return static_cast<CCompressedFile*>(new TCodec()); },
            [](const Bytes& data) { return CompressInCalls<TCodec>(data); },
            [](const Bytes& file, size_t nWant, const CallSizes& split) {
                return ExpandInCalls<TCodec>(file, nWant, split);
            }};
}

// Test listings and failures name the codec, not the struct's bytes.
void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class CodecContractTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecContractTest, FactoryPicksTheClassByTypeAndByMagic)
{
    const CodecCase& c = GetParam();
    ScratchFolder folder;
    WriteWholeFile(folder / "packed", c.pfnCompress(BytesOf("abcabc")));
    std::unique_ptr<CCompressedFile> expected(c.pfnMake());
    std::unique_ptr<CCompressedFile> byType(CreateCompressedFile(nullptr, nullptr, c.nType));
    std::unique_ptr<CCompressedFile> byMagic(
        CreateCompressedFile(folder.Wide("packed").c_str(), nullptr, COMPRESS_NONE));
    const CCompressedFile &rExpected = *expected, &rByType = *byType, &rByMagic = *byMagic;
    EXPECT_EQ(typeid(rByType), typeid(rExpected));
    EXPECT_EQ(typeid(rByMagic), typeid(rExpected));
}

TEST_P(CodecContractTest, BlocksOfTheTranscoderGiveThePayloadOfOneCall)
{
    const CodecCase& c = GetParam();
    ScratchFolder folder;
    Bytes data = RepetitiveText(1500000);
    Bytes noise = PseudoRandomBytes(1000000, 11);
    data.insert(data.end(), noise.begin(), noise.end());
    WriteWholeFile(folder / "plain", data);
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("plain").c_str(), folder.Wide("packed").c_str(), c.nType, nullptr));
    EXPECT_TRUE(ReadWholeFile(folder / "packed") == c.pfnCompress(data));
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("packed").c_str(), folder.Wide("back").c_str(), COMPRESS_NONE, nullptr));
    EXPECT_TRUE(ReadWholeFile(folder / "back") == data);
}

TEST_P(CodecContractTest, CloseRaisesWhenTheHeaderCannotBePatched)
{
    const CodecCase& c = GetParam();
    ScratchFolder folder;
    TzString path = folder.Wide("gone");
    std::unique_ptr<CCompressedFile> file(c.pfnMake());
    ASSERT_TRUE(file->Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file->WriteData(BytesOf("abc").data(), 3);
    // Close writes the buffered payload, then the counters.
    TzArmFault(TZ_FAULT_WRITE, 2, ENOSPC);
    EXPECT_THROW(file->Close(), CFileException);
    TzDisarmFault();
}

TEST_P(CodecContractTest, ReadsAtTheEdgesOfTheStream)
{
    const CodecCase& c = GetParam();
    Bytes data = BytesOf(c.pszWholeEnd);
    Bytes file = c.pfnCompress(data);
    std::unique_ptr<CCompressedFile> reader(c.pfnMake());
    ASSERT_TRUE(reader->AttachMemory(file.data(), file.size()));
    ASSERT_TRUE(reader->Open(TZTEXT("memory"), CFile::modeRead));
    BYTE buffer[64];
    EXPECT_EQ(reader->Read(buffer, 0), 0u) << "a read of 0 consumes nothing";
    EXPECT_EQ(reader->Read(buffer, sizeof buffer), data.size()) << "short only at the end code";
    EXPECT_EQ(Bytes(buffer, buffer + data.size()), data);
    EXPECT_EQ(reader->Read(buffer, sizeof buffer), 0u) << "nothing after the end code";
    reader->Close();

    // Neither direction works on an object opened for the other.
    std::vector<BYTE> sink;
    std::unique_ptr<CCompressedFile> writer(c.pfnMake());
    ASSERT_TRUE(writer->AttachMemory(&sink));
    ASSERT_TRUE(writer->Open(TZTEXT("memory"), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(writer->Read(buffer, sizeof buffer), 0u);
    writer->Close();
    EXPECT_EQ(Bytes(sink.begin(), sink.end()), c.pfnCompress({}));
}

// Any bytes as a payload: wrong output, but every access stays within the
// object (the sanitizer build checks), and splitting the reads changes
// nothing.
TEST_P(CodecContractTest, DamagedPayloadsStayInsideTheObject)
{
    const CodecCase& c = GetParam();
    for (uint32_t nSeed = 1; nSeed <= 150; ++nSeed) {
        Bytes file = Container(c.nType, PseudoRandomBytes(50 + nSeed * 37, nSeed), 20000);
        Bytes one = c.pfnExpand(file, 20000, nullptr);
        EXPECT_LE(one.size(), 20000u);
        EXPECT_EQ(c.pfnExpand(file, 20000, [nSeed](size_t i) { return (size_t)((i + nSeed) % 19 + 1); }), one)
            << "seed " << nSeed;
    }
}

INSTANTIATE_TEST_SUITE_P(AllCodecs, CodecContractTest,
                         ::testing::Values(MakeCase<CLzwFile>("Lzw", COMPRESS_LZW, "abcabcabc"),
                                           MakeCase<CLzssFile>("Lzss", COMPRESS_LZSS, "abc"),
                                           MakeCase<CHuffmanFile>("Huffman", COMPRESS_HUFFMAN, "abracadabra")),
                         [](const ::testing::TestParamInfo<CodecCase>& test) { return test.param.pszName; });

} // namespace
