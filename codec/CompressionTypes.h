// Compression types, container magics and the progress callback shared by
// all codecs.
#pragma once

#include "platform/Types.h"

#include <atomic>

constexpr int COMPRESS_NONE = -1;
constexpr int COMPRESS_HUFFMAN = 0;
constexpr int COMPRESS_LZSS = 1;
constexpr int COMPRESS_LZW = 2;

constexpr UINT COMPRESS_MAGIC_SIZE = 8;
// Magic, uncompressed size, payload size.
constexpr UINT COMPRESS_HEADER_SIZE = 16;
// Size of the byte channel's buffer, of every full-buffer write and refill.
constexpr UINT COMPRESS_BUFFER_SIZE = 32000;
// Progress is reported only for counts that are multiples of this.
constexpr UINT COMPRESS_PROGRESS_STEP = 1000;
// Longest path a codec object keeps for its header patch, in WCHARs with
// the terminator.
constexpr size_t COMPRESS_MAX_PATH = 4096;

// The magics of types 0 to 2, 8 bytes each (the LZW magic ends in a blank).
extern const char g_szCompressionMagic[3][COMPRESS_MAGIC_SIZE + 1];
// Display names of types -1 to 2 (entry type + 1), 26 characters each.
extern const WCHAR* const g_szCompressionName[4];

// TRUE for the three types that have a container header.
inline bool IsCompressedType(int nType)
{
    return nType >= COMPRESS_HUFFMAN && nType <= COMPRESS_LZW;
}

typedef void (*COMPRESS_PROGRESS_PROC)(UINT nCount);
// The one progress callback of all codec objects; null until the factory is
// given one.
extern std::atomic<COMPRESS_PROGRESS_PROC> ProgressProc;

inline void ReportProgress(UINT nCount)
{
    COMPRESS_PROGRESS_PROC pfn = ProgressProc.load(std::memory_order_relaxed);
    if (pfn)
        pfn(nCount);
}
