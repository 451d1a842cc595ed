// CBlockCopy: expands a reader's content in blocks and hands each block on,
// so a file of any size needs no more memory than one block. A subclass
// says where each block goes (NextBlock, TakeBlock) and whether to stop.
#pragma once

#include "codec/CompressedFile.h"

#include <cstdint>

enum {
    COMPRESS_COPY_DONE = 0,
    COMPRESS_COPY_STOPPED,     // IsStopRequested said so before a block
    COMPRESS_COPY_READ_ERROR,  // the reader raised CFileException (m_lOsError)
    COMPRESS_COPY_PAST_END,    // the source ends inside its stream
    COMPRESS_COPY_SHORT,       // the source holds fewer bytes than asked for
    COMPRESS_COPY_WRITE_ERROR, // TakeBlock raised CFileException (m_lOsError)
};

class CBlockCopy {
public:
    virtual ~CBlockCopy() = default;

    // Reads nSize bytes from reader in blocks of at most nBlockSize and
    // returns how the copy ended (COMPRESS_COPY_*). A block whose read went
    // past the end of the source is not handed on: it holds made-up bytes.
    // Other exceptions (out of memory) pass through.
    int Run(CCompressedFile& reader, UINT nSize, UINT nBlockSize);

    uint64_t m_nDone = 0; // bytes handed on
    long m_lOsError = 0;  // the system's error of a failed read or write

protected:
    virtual bool IsStopRequested() { return false; }
    // Room for the next nCount bytes.
    virtual BYTE* NextBlock(UINT nCount) = 0;
    // The nCount bytes just read into the room NextBlock gave.
    virtual void TakeBlock(const BYTE*, UINT) {}
};
