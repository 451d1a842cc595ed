/*
 * Builds and reads the fixed header of a compressed file. A writer starts with the magic and zero
 * counters, then stores the real sizes over them; a reader matches the magic to get the type, then
 * loads the counters.
 */
#include "codec/ContainerHeader.h"

#include "platform/File.h"

#include <cstring>

// Indexed by type number, so the order must follow the type constants.
const char g_szCompressionMagic[3][COMPRESS_MAGIC_SIZE + 1] = {"**++HUFF", "**++LZSS", "**++LZW "};

// Entry 0 means uncompressed, so a name sits one place after its magic: LZSS is magic 1 but name
// 2.
const WCHAR* const g_szCompressionName[4] = {
    TZTEXT("No Compression            "),
    TZTEXT("Huffman Compression       "),
    TZTEXT("LZSS Compression          "),
    TZTEXT("LZW Compression           "),
};

namespace {

void StoreLittleEndian32(BYTE* p, UINT n)
{
    p[0] = (BYTE)n;
    p[1] = (BYTE)(n >> 8);
    p[2] = (BYTE)(n >> 16);
    p[3] = (BYTE)(n >> 24);
}

UINT LoadLittleEndian32(const BYTE* p)
{
    // Widened before shifting, since a top byte of 0x80 or more would overflow a signed int.
    return (UINT)p[0] | ((UINT)p[1] << 8) | ((UINT)p[2] << 16) | ((UINT)p[3] << 24);
}

} // namespace

void CContainerHeader::Start(BYTE* pHeader, int nType)
{
    std::memcpy(pHeader, g_szCompressionMagic[nType], COMPRESS_MAGIC_SIZE);
    std::memset(pHeader + COMPRESS_MAGIC_SIZE, 0, COMPRESS_HEADER_SIZE - COMPRESS_MAGIC_SIZE);
}

void CContainerHeader::StoreCounters(BYTE* pCounters, UINT nUncompressedSize, UINT nPayloadSize)
{
    StoreLittleEndian32(pCounters, nUncompressedSize);
    StoreLittleEndian32(pCounters + 4, nPayloadSize);
}

void CContainerHeader::LoadCounters(const BYTE* pCounters, UINT nGot, UINT& nUncompressedSize, UINT& nPayloadSize)
{
    // With nGot 6 only the first counter loads; the other keeps the caller's value, so callers
    // preset both.
    if (nGot >= 4)
        nUncompressedSize = LoadLittleEndian32(pCounters);
    if (nGot >= 8)
        nPayloadSize = LoadLittleEndian32(pCounters + 4);
}

int DetectCompressionTypeOfData(const BYTE* pData, size_t nSize)
{
    if (!pData || nSize < COMPRESS_MAGIC_SIZE)
        return COMPRESS_NONE;
    for (int nType = COMPRESS_HUFFMAN; nType <= COMPRESS_LZW; ++nType)
        if (std::memcmp(pData, g_szCompressionMagic[nType], COMPRESS_MAGIC_SIZE) == 0)
            return nType;
    return COMPRESS_NONE;
}

int DetectCompressionType(const WCHAR* pszPath)
{
    CFile file;
    if (!pszPath || !file.Open(pszPath, CFile::modeRead))
        return COMPRESS_NONE;
    BYTE magic[COMPRESS_MAGIC_SIZE];
    UINT nGot = 0;
    try {
        nGot = file.Read(magic, COMPRESS_MAGIC_SIZE);
        file.Close();
    } catch (const CFileException&) {
        return COMPRESS_NONE;
    }
    // A short read leaves part of magic unset; the size test rejects it before any comparison.
    return DetectCompressionTypeOfData(magic, nGot);
}
