// Pins what this build writes for the shared parity inputs. The Windows DLL
// is held to the same sizes and hashes by the Wine-run host test.
#include "TestSupport.h"

#include "ParityData.h"

#include "codec/CompressionTypes.h"
#include "transcode/Transcode.h"

#include <cinttypes>
#include <cstdio>

namespace {

TEST(ParityFixtureTest, CompressedOutputMatchesThePinnedContainers)
{
    ScratchFolder folder;
    for (size_t i = 0; i < g_nParityCases; ++i) {
        const ParityCase& c = g_parityCases[i];
        const Bytes input = MakeParityInput(c);
        WriteWholeFile(folder / "in", input);
        // The last argument but one names the form of the target: COMPRESS_LZW packs here, and
        // COMPRESS_NONE below unpacks, which must give back the input exactly.
        ASSERT_TRUE(TranscodeFileEx(folder.Wide("in").c_str(), folder.Wide("in.tz").c_str(), COMPRESS_LZW, nullptr))
            << c.pszName;
        const Bytes packed = ReadWholeFile(folder / "in.tz");
        EXPECT_EQ(packed.size(), c.nPackedSize) << c.pszName;
        // Printed in the form the table uses, so a mismatch shows the new value ready to compare.
        // "0x", 16 digits and the terminator take 19 of the 32 characters.
        char szHash[32];
        std::snprintf(szHash, sizeof szHash, "0x%016" PRIx64, ParityHash(packed));
        EXPECT_EQ(ParityHash(packed), c.nPackedHash) << c.pszName << ": " << szHash;
        ASSERT_TRUE(TranscodeFileEx(folder.Wide("in.tz").c_str(), folder.Wide("out").c_str(), COMPRESS_NONE, nullptr))
            << c.pszName;
        EXPECT_EQ(ReadWholeFile(folder / "out"), input) << c.pszName;
    }
}

TEST(ParityFixtureTest, AbcCompressesToTheDocumentedBytes)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "abc", BytesOf("abc"));
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("abc").c_str(), folder.Wide("abc.tz").c_str(), COMPRESS_LZW, nullptr));
    // The pinned container is 20 bytes for 3 of input: the 16-byte header, which the empty case
    // shows as 18 less 2, and 4 bytes of payload.
    EXPECT_EQ(ReadWholeFile(folder / "abc.tz"), Bytes(g_abcPacked, g_abcPacked + sizeof g_abcPacked));
}

} // namespace
