// CStreamChannel: the raw channel over a caller's stream, read once and in
// order (a pipe, standard input, a function of a library user). The bytes
// asked for ahead of the reads (the magic, before Open) are kept and served
// first; the last bytes read stay at hand for ReadAt, which a container
// check needs for the end code just behind the decoder.
#pragma once

#include "codec/RawChannel.h"

#include <cstdint>
#include <vector>

// Up to nCount bytes into pBuffer, fewer only at the end (0). Raises
// CFileException on a failure.
typedef UINT (*STREAM_READ_PROC)(void* pContext, void* pBuffer, UINT nCount);

class CStreamChannel : public CRawChannel {
public:
    CStreamChannel(STREAM_READ_PROC pfnRead, void* pContext);

    // The next nCount bytes, not taken: the reads that follow get them too.
    // Fewer only at the end of the stream.
    UINT Peek(BYTE* pBuffer, UINT nCount);
    // Bytes taken so far (read, skipped by Seek, or drained).
    uint64_t GetPosition() const { return m_nPos; }
    // Reads the stream to its end; its length.
    uint64_t Drain();

    // The type the peeked bytes name (Peek is called for the magic).
    int DetectType(const WCHAR* pszFileName) const override;
    // Reading only.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError) override;
    UINT Read(void* pBuffer, UINT nCount) override;
    // Bytes at nPos among the last STREAM_TAIL_SIZE bytes taken, and ahead
    // of them (which later reads then get); 0 for a place further back.
    UINT ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const override;
    // Writing, rewriting and going back raise CFileException.
    void Write(const void* pData, UINT nCount) override;
    // Forward from the current place only (the bytes between are taken).
    ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) override;
    // Not known: the largest length a container can name.
    ULONGLONG GetLength() const override { return 0xFFFFFFFFull; }
    void Close() override {}
    void Rewrite(UINT nPos, const BYTE* pData, UINT nCount) override;

    static constexpr UINT STREAM_TAIL_SIZE = 1u << 16;

private:
    // Up to nCount more bytes of the stream into m_ahead.
    UINT Fetch(UINT nCount) const;
    void Keep(const BYTE* pData, UINT nCount);

    STREAM_READ_PROC m_pfnRead;
    void* m_pContext;
    uint64_t m_nPos = 0;
    mutable std::vector<BYTE> m_ahead; // read from the stream, not yet taken
    mutable bool m_bEnd = false;
    std::vector<BYTE> m_tail; // the last bytes taken, a ring
};
