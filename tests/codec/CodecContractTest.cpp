// What every compressing codec promises its callers: the factory picks it by
// its magic, data handed over in the transcoder's blocks gives the payload of
// one call and expands back, and a header that cannot be patched is raised.
#include "CodecRoundTrip.h"

#include "codec/CompressedFileFactory.h"
#include "codec/HuffmanFile.h"
#include "codec/LzssFile.h"
#include "codec/LzwFile.h"
#include "platform/FaultInjection.h"
#include "plugin/Transcode.h"

#include <cerrno>
#include <memory>
#include <typeinfo>

namespace {

struct CodecCase {
    const char* pszName;
    int nType;
    CCompressedFile* (*pfnMake)();
    Bytes (*pfnCompress)(const Bytes&);
};

template <class TCodec> CodecCase MakeCase(const char* pszName, int nType)
{
    return {pszName, nType, [] { return static_cast<CCompressedFile*>(new TCodec()); },
            [](const Bytes& data) { return CompressInCalls<TCodec>(data); }};
}

class CodecContractTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecContractTest, FactoryPicksTheClassByTypeAndByMagic)
{
    const CodecCase& c = GetParam();
    ScratchFolder folder;
    WriteWholeFile(folder / "packed", c.pfnCompress(BytesOf("abcabc")));
    std::unique_ptr<CCompressedFile> expected(c.pfnMake());
    std::unique_ptr<CCompressedFile> byType(CreateCompressedFile(nullptr, nullptr, c.nType));
    std::unique_ptr<CCompressedFile> byMagic(CreateCompressedFile(folder.Wide("packed").c_str(), nullptr, COMPRESS_NONE));
    EXPECT_EQ(typeid(*byType), typeid(*expected));
    EXPECT_EQ(typeid(*byMagic), typeid(*expected));
}

TEST_P(CodecContractTest, BlocksOfTheTranscoderGiveThePayloadOfOneCall)
{
    const CodecCase& c = GetParam();
    ScratchFolder folder;
    Bytes data = RepetitiveText(1500000);
    Bytes noise = PseudoRandomBytes(1000000, 11);
    data.insert(data.end(), noise.begin(), noise.end());
    WriteWholeFile(folder / "plain", data);
    ASSERT_TRUE(TranscodeFile(folder.Wide("plain").c_str(), folder.Wide("packed").c_str(), c.nType));
    EXPECT_TRUE(ReadWholeFile(folder / "packed") == c.pfnCompress(data));
    ASSERT_TRUE(TranscodeFile(folder.Wide("packed").c_str(), folder.Wide("back").c_str(), COMPRESS_NONE));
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
    // The only open left in Close is the header patch's reopen.
    TzArmFault(TZ_FAULT_OPEN, 1, EACCES);
    EXPECT_THROW(file->Close(), CFileException);
    TzDisarmFault();
}

INSTANTIATE_TEST_SUITE_P(AllCodecs, CodecContractTest,
                         ::testing::Values(MakeCase<CLzwFile>("Lzw", COMPRESS_LZW),
                                           MakeCase<CLzssFile>("Lzss", COMPRESS_LZSS),
                                           MakeCase<CHuffmanFile>("Huffman", COMPRESS_HUFFMAN)),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return info.param.pszName; });

} // namespace
