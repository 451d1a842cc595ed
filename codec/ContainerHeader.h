// CContainerHeader: the 16 bytes in front of a typed file's payload (the
// type's magic, then the uncompressed size and the payload size, both
// 32-bit little-endian), and the type a file's first bytes name.
#pragma once

#include "codec/CompressionTypes.h"

#include <cstddef>

class CContainerHeader {
public:
    // The whole header of a file being created: the magic of nType (0 to 2)
    // and zeros where the counters go until they are patched.
    static void Start(BYTE* pHeader, int nType);
    // The two counters as they stand in the header, 8 bytes.
    static void StoreCounters(BYTE* pCounters, UINT nUncompressedSize, UINT nPayloadSize);
    // The counters from the nGot bytes read at offset 8. A file that ends
    // inside them keeps 0 in each counter it does not hold in full.
    static void LoadCounters(const BYTE* pCounters, UINT nGot, UINT& nUncompressedSize, UINT& nPayloadSize);
};

// The type named by the first 8 of nSize bytes at pData, or COMPRESS_NONE
// when they hold no known magic or are fewer than 8.
int DetectCompressionTypeOfData(const BYTE* pData, size_t nSize);

// The type named by the first 8 bytes of the file, or COMPRESS_NONE when it
// has no known magic, is shorter than 8 bytes or cannot be opened.
int DetectCompressionType(const WCHAR* pszPath);
