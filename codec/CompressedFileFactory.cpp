/*
 * Maps a compression type to a new codec object, taking the type from the file itself when a path
 * is given.
 */
#include "codec/CompressedFileFactory.h"

#include "codec/HuffmanFile.h"
#include "codec/LzssFile.h"
#include "codec/LzwFile.h"
#include "codec/UncompressedFile.h"

#include <new>

CCompressedFile* CreateCompressedFile(const WCHAR* pszPath, COMPRESS_PROGRESS_PROC pfnProgress, int nType)
{
    if (pszPath && pszPath[0])
        nType = DetectCompressionType(pszPath);
    // A null callback leaves the earlier one in place.
    if (pfnProgress)
        ProgressProc.store(pfnProgress, std::memory_order_relaxed);
    switch (nType) {
    case COMPRESS_HUFFMAN:
        return new (std::nothrow) CHuffmanFile;
    case COMPRESS_LZSS:
        return new (std::nothrow) CLzssFile;
    case COMPRESS_LZW:
        return new (std::nothrow) CLzwFile;
    // COMPRESS_NONE and unknown types alike end up here.
    default:
        return new (std::nothrow) CUncompressedFile;
    }
}
