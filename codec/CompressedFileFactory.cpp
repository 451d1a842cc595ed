#include "codec/CompressedFileFactory.h"

#include "codec/HuffmanFile.h"
#include "codec/LzssFile.h"
#include "codec/LzwFile.h"
#include "codec/UncompressedFile.h"

#include <new>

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
    return DetectCompressionTypeOfData(magic, nGot);
}

CCompressedFile* CreateCompressedFile(const WCHAR* pszPath, COMPRESS_PROGRESS_PROC pfnProgress, int nType)
{
    if (pszPath && pszPath[0])
        nType = DetectCompressionType(pszPath);
    if (pfnProgress)
        ProgressProc.store(pfnProgress, std::memory_order_relaxed);
    // Every class starts with the LZW type; its Open sets the real one.
    switch (nType) {
    case COMPRESS_HUFFMAN:
        return new (std::nothrow) CHuffmanFile(COMPRESS_LZW);
    case COMPRESS_LZSS:
        return new (std::nothrow) CLzssFile(COMPRESS_LZW);
    case COMPRESS_LZW:
        return new (std::nothrow) CLzwFile(COMPRESS_LZW);
    default:
        return new (std::nothrow) CUncompressedFile(COMPRESS_LZW);
    }
}
