/*
 * Runs CheckArchiveData over containers that tarnzip::encode builds in memory, with no files
 * involved. Whole containers of three codecs must pass and hand their expanded data, piece by
 * piece, to a callback that gathers it for comparison. Damaged ones are made from one LZW
 * container by cutting it, lengthening it or overwriting header fields, and each must fail with
 * its own fault. The edits rely on a 16-byte header with the data size at offset 8 and the payload
 * size at offset 12, both little-endian.
 */
#include "TestSupport.h"

#include "transcode/ArchiveCheck.h"

#include <tarnzip/tarnzip.h>

namespace {

struct Collected {
    Bytes data;
    // Has the plain function form the checker calls back, so the object arrives as pContext.
    // Pieces are added at the end, so the comparison also proves their order.
    static bool Append(const BYTE* pData, size_t nCount, void* pContext)
    {
        Bytes& data = static_cast<Collected*>(pContext)->data;
        data.insert(data.end(), pData, pData + nCount);
        return true;
    }
};

// Overwrites four bytes in place, lowest first: 0x00012345 becomes 45 23 01 00. The file must
// already reach nAt + 4.
void PutLe32(Bytes& file, size_t nAt, uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
        file[nAt + i] = (uint8_t)(nValue >> (8 * i));
}

Bytes Sample()
{
    // Text that packs well followed by noise that does not, so a codec meets both kinds in one
    // container.
    Bytes data = RepetitiveText(150000);
    Bytes noise = PseudoRandomBytes(40000, 7);
    data.insert(data.end(), noise.begin(), noise.end());
    return data;
}

TEST(ArchiveCheckTest, AWholeContainerOfEveryCodecYieldsItsData)
{
    const Bytes data = Sample();
    for (tarnzip::Codec codec : {tarnzip::Codec::huffman, tarnzip::Codec::lzss, tarnzip::Codec::lzw}) {
        SCOPED_TRACE(tarnzip::codec_name(codec));
        const Bytes file = tarnzip::encode(data, codec);
        Collected collected;
        ArchiveCheckResult result;
        EXPECT_TRUE(CheckArchiveData(file.data(), file.size(), Collected::Append, &collected, &result));
        EXPECT_EQ(ARCHIVE_OK, result.nFault);
        EXPECT_EQ(data.size(), result.nExpanded);
        EXPECT_EQ(data.size(), result.nDataBytes);
        EXPECT_TRUE(collected.data == data);
    }
    // No data at all is whole too.
    const Bytes empty = tarnzip::encode(Bytes(), tarnzip::Codec::lzw);
    ArchiveCheckResult result;
    EXPECT_TRUE(CheckArchiveData(empty.data(), empty.size(), nullptr, nullptr, &result));
}

TEST(ArchiveCheckTest, DamageIsFoundAndNamed)
{
    const Bytes whole = tarnzip::encode(Sample(), tarnzip::Codec::lzw);
    struct {
        const char* pszCase;
        Bytes file;
        ArchiveFault nFault;
    } cases[] = {
        {"plain data", Sample(), ARCHIVE_NOT_CONTAINER},
        {"cut in the header", Bytes(whole.begin(), whole.begin() + 12), ARCHIVE_HEADER},
        {"header never completed", whole, ARCHIVE_HEADER},
        {"cut in the payload", Bytes(whole.begin(), whole.end() - 100), ARCHIVE_PAYLOAD_SIZE},
        {"a byte more than the payload", whole, ARCHIVE_PAYLOAD_SIZE},
        {"cut, with the header made to match", Bytes(whole.begin(), whole.end() - 100), ARCHIVE_CUT},
        {"more data claimed than the payload holds", whole, ARCHIVE_SHORT},
    };
    // The edits below address the cases by index, so they must follow any change to the table's
    // order.
    PutLe32(cases[2].file, 8, 0);
    PutLe32(cases[2].file, 12, 0);
    cases[4].file.push_back(0);
    // The payload size now agrees with the shortened file, so the size check passes and the cut
    // must be found in the codes themselves.
    PutLe32(cases[5].file, 12, (uint32_t)(whole.size() - 100 - 16));
    // Only the claimed data size grows, by 100000; the payload stays intact and runs out early.
    PutLe32(cases[6].file, 8, (uint32_t)(Sample().size() + 100000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ArchiveCheckResult result;
        EXPECT_FALSE(CheckArchiveData(c.file.data(), c.file.size(), nullptr, nullptr, &result));
        EXPECT_EQ(c.nFault, result.nFault);
    }
}

} // namespace
