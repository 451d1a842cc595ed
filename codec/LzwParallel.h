// CLzwParallel: expands an LZW file on several threads at once.
//
// Every reset code starts a run with an empty dictionary, and where a run
// ends needs only the code widths, not the dictionary. A first pass over
// the codes finds each run's place in the payload and, from a table of
// string lengths alone, the number of bytes it expands to; then the runs
// are expanded side by side, each by the same decoder as CLzwFile's, and
// written straight to their places in the destination. Memory stays fixed
// (about 1.5 MB per thread) however large the file or a run's output.
//
// The result is the bytes the serial decoder gives. A stream the first pass
// finds anything irregular in before the header's size is reached (cut
// short, a code the decoder would stop at, too few bytes), or one whose
// data lies in a single run, is expanded by the serial loop instead, so
// damaged files end exactly as they do with one thread.
#pragma once

#include "codec/BlockCopy.h"
#include "codec/CompressedFile.h"
#include "platform/File.h"

#include <cstdint>

// More threads than this share the work of this many: past it the writes to
// the one destination, not the decoding, set the pace, and memory stays
// under 25 MB.
constexpr UINT LZW_PARALLEL_MAX_THREADS = 16;

class CLzwParallel {
public:
    virtual ~CLzwParallel() = default;

    // Expands nSize bytes (the header's uncompressed size) from reader, an
    // LZW file open for reading that nothing has been read from yet (on a
    // path or on attached memory), into dest, open for writing and empty,
    // using up to nThreads threads (1 or less: the serial loop, on this
    // thread). Returns how it ended (COMPRESS_COPY_*), as CBlockCopy::Run
    // does for the same reader; running out of memory raises
    // std::bad_alloc. With several threads the destination's bytes are
    // written in no set order, each at its place.
    int Run(CCompressedFile& reader, UINT nSize, CFile& dest, UINT nThreads);

    uint64_t m_nDone = 0;     // bytes written
    long m_lOsError = 0;      // the system's error of a failed read or write
    bool m_bParallel = false; // the runs were expanded side by side

protected:
    // Asked before each block; with several threads, on any of them.
    virtual bool IsStopRequested() { return false; }

private:
    friend struct CLzwParallelState;
    int RunSerial(CCompressedFile& reader, UINT nSize, CFile& dest);
};
