// A decoder under any input, read the way the transcoder reads it: the
// reader the file's magic names, opened on the file's bytes, asked for the
// header's uncompressed size.
//
// Built once per codec (FUZZ_CODEC). For a codec the input is what follows
// the magic: the two size fields and the payload, so every header and every
// cut is reachable. For COMPRESS_NONE the input is the whole file and the
// magic, if any, decides as it does for the transcoder.
//
// Checks, beyond the sanitizers: a read never delivers more than it was
// asked for and nothing after a short read; reading in calls of any sizes
// gives the same bytes; a plain file reads as itself; what a decoder
// delivers, written again by the same codec, reads back unchanged and
// without the reader ever running past the end of the file.
//
// Like the transcoder, reading stops once the decoder has run past the end
// of the file: everything after that is made up.
#include "FuzzSupport.h"

#include "codec/CompressedFileFactory.h"

#include <algorithm>
#include <cstring>
#include <memory>

#ifndef FUZZ_CODEC
#error FUZZ_CODEC names the codec of this target
#endif

namespace {

// Enough for several LZW dictionary resets and many LZSS window turns; a
// header that claims more is read only this far.
constexpr UINT FUZZ_MAX_OUTPUT = 128 * 1024;
// Round trips are the slow part; larger outputs are only decoded.
constexpr size_t FUZZ_MAX_ROUND_TRIP = 32 * 1024;

std::unique_ptr<CCompressedFile> OpenReader(int nType, const std::vector<BYTE>& file)
{
    std::unique_ptr<CCompressedFile> reader(CreateCompressedFile(nullptr, nullptr, nType));
    FUZZ_CHECK(reader);
    FUZZ_CHECK(reader->AttachMemory(file.data(), file.size()));
    FUZZ_CHECK(reader->Open(TZTEXT(""), CFile::modeRead));
    FUZZ_CHECK(reader->m_nCompressionType == nType);
    return reader;
}

// The transcoder's block, scaled down: how far a decoder may run past the
// end of the file before the reader sees it.
constexpr UINT FUZZ_BLOCK = 16 * 1024;

// Reads up to nWant bytes in calls whose sizes come from pSizes (blocks
// when null), until the decoder ends or has run past the end of the file.
std::vector<BYTE> ReadAll(CCompressedFile& reader, UINT nWant, CFuzzSizes* pSizes, bool* pbPastEnd = nullptr)
{
    std::vector<BYTE> out(nWant);
    UINT nDone = 0;
    bool bPastEnd = false;
    while (nDone < nWant && !bPastEnd) {
        const UINT nAsk = pSizes ? pSizes->Next(nWant - nDone) : std::min(nWant - nDone, FUZZ_BLOCK);
        // A guard byte after the room given: a decoder writing past its
        // count is caught here even where ASan sees only the vector.
        std::vector<BYTE> chunk(nAsk + 1, 0xA5);
        const UINT nGot = reader.Read(chunk.data(), nAsk);
        FUZZ_CHECK(nGot <= nAsk);
        FUZZ_CHECK(chunk[nAsk] == 0xA5);
        std::memcpy(out.data() + nDone, chunk.data(), nGot);
        nDone += nGot;
        bPastEnd = reader.ReadPastEnd();
        if (nGot < nAsk) {
            // Ended (end code, or a stream that breaks the rules): stays ended.
            BYTE more[4];
            FUZZ_CHECK(reader.Read(more, sizeof more) == 0);
            break;
        }
    }
    out.resize(nDone);
    if (pbPastEnd)
        *pbPastEnd = bPastEnd;
    return out;
}

bool IsPrefix(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void CheckRoundTrip(int nType, const std::vector<BYTE>& data)
{
    std::vector<BYTE> sink;
    std::unique_ptr<CCompressedFile> writer(CreateCompressedFile(nullptr, nullptr, nType));
    FUZZ_CHECK(writer);
    FUZZ_CHECK(writer->AttachMemory(&sink));
    FUZZ_CHECK(writer->Open(TZTEXT(""), CFile::modeCreate | CFile::modeWrite));
    // One call with all the bytes: the way the transcoder writes, and the
    // only way the LZSS encoder takes a file.
    writer->WriteData(data.data(), (UINT)data.size());
    writer->Close();
    writer.reset();

    std::unique_ptr<CCompressedFile> reader = OpenReader(nType, sink);
    FUZZ_CHECK(reader->m_nUncompressedSize == data.size());
    if (IsCompressedType(nType))
        FUZZ_CHECK(reader->m_nPayloadSize == sink.size() - COMPRESS_HEADER_SIZE);
    bool bPastEnd = true;
    FUZZ_CHECK(ReadAll(*reader, (UINT)data.size(), nullptr, &bPastEnd) == data);
    FUZZ_CHECK(!bPastEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<BYTE> file;
    if (FUZZ_CODEC != COMPRESS_NONE)
        file.assign(g_szCompressionMagic[FUZZ_CODEC], g_szCompressionMagic[FUZZ_CODEC] + COMPRESS_MAGIC_SIZE);
    file.insert(file.end(), pData, pData + nSize);

    const int nType = DetectCompressionTypeOfData(file.data(), file.size());
    if (FUZZ_CODEC != COMPRESS_NONE)
        FUZZ_CHECK(nType == FUZZ_CODEC);

    std::unique_ptr<CCompressedFile> reader = OpenReader(nType, file);
    const UINT nWant = std::min<UINT>(reader->m_nUncompressedSize, FUZZ_MAX_OUTPUT);
    bool bPastEnd = false;
    const std::vector<BYTE> whole = ReadAll(*reader, nWant, nullptr, &bPastEnd);
    reader->Close();
    if (nType == COMPRESS_NONE)
        FUZZ_CHECK(!bPastEnd && whole == std::vector<BYTE>(file.begin(), file.begin() + nWant));

    // The same stream in other calls; each read stops past the end at its
    // own point, so the shorter one is where they agree.
    CFuzzSizes sizes(pData, nSize);
    reader = OpenReader(nType, file);
    bool bChunkedPastEnd = false;
    const std::vector<BYTE> chunked = ReadAll(*reader, nWant, &sizes, &bChunkedPastEnd);
    reader.reset();
    if (!bPastEnd && !bChunkedPastEnd)
        FUZZ_CHECK(chunked == whole);
    else
        FUZZ_CHECK(IsPrefix(chunked, whole) || IsPrefix(whole, chunked));

    if (!bPastEnd && whole.size() <= FUZZ_MAX_ROUND_TRIP)
        CheckRoundTrip(nType, whole);
    return 0;
}
