// tarnzip_lzw_expand: expands one LZW file with CLzwParallel, for the
// parallel expansion benchmark (bench/parallel-expand).
//
//   tarnzip_lzw_expand THREADS IN OUT
//
// Exits with 0 when OUT holds the whole content, else 1.
#include "codec/LzwFile.h"
#include "codec/LzwParallel.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarnzip_lzw_expand THREADS IN OUT\n");
        return 2;
    }
    const UINT nThreads = (UINT)std::strtoul(argv[1], nullptr, 10);
    const TzString strIn = TzFromUtf8(argv[2]);
    const TzString strOut = TzFromUtf8(argv[3]);
    CLzwFile reader;
    CFile dest;
    if (!reader.Open(strIn.c_str(), CFile::modeRead) || reader.m_nCompressionType != COMPRESS_LZW) {
        std::fprintf(stderr, "%s: not an LZW file\n", argv[2]);
        return 1;
    }
    if (!dest.Open(strOut.c_str(), CFile::modeCreate | CFile::modeWrite)) {
        std::fprintf(stderr, "%s: cannot create\n", argv[3]);
        return 1;
    }
    CLzwParallel expand;
    const int nResult = expand.Run(reader, reader.m_nUncompressedSize, dest, nThreads);
    dest.Close();
    if (nResult != COMPRESS_COPY_DONE) {
        std::fprintf(stderr, "%s: expansion ended with %d\n", argv[2], nResult);
        return 1;
    }
    return 0;
}
