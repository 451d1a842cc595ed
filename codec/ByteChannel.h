// CByteChannel: the buffered byte channel of a codec object over its raw
// channel (file or memory), the container's two counters, and the bit
// channel the codecs code with (bits packed most significant first). The
// hot paths take and put bytes in the 32000-byte buffer; the raw channel is
// called once per refill or write-out of the buffer.
#pragma once

#include "codec/CompressionTypes.h"
#include "codec/RawChannel.h"

// The bit rack of the bit channel: the machine's word, so that taking a code
// is one shift of one register on every target (64 bits on x86-64, 32 on
// i686). A refill takes whole bytes until more than COMPRESS_RACK_BITS - 8
// bits are held, so a read of up to COMPRESS_READ_BITS bits is always
// served by one refill (25 on a 32-bit target; the codecs read at most 17).
typedef uintptr_t BITRACK;
constexpr int COMPRESS_RACK_BITS = 8 * (int)sizeof(BITRACK);
constexpr int COMPRESS_READ_BITS = COMPRESS_RACK_BITS - 7;

class CByteChannel {
public:
    CByteChannel(const CByteChannel&) = delete;
    CByteChannel& operator=(const CByteChannel&) = delete;

    // TRUE once the decoder has used bits from beyond the end of the file,
    // which read as 1s: the file ends inside its stream (cut or damaged),
    // so what Read delivered is not all the file's data. A whole file never
    // gets there, as a reader stops at the header's size before the end
    // code's dropped bits. Checked after a Read.
    bool ReadPastEnd() const { return m_nPastEndBytes * 8 > (uint64_t)m_nBitCount; }
    // Payload bits the decoder has used so far (bits fetched ahead not
    // counted); past the end of the file the missing bytes count too.
    // Checked after a Read.
    uint64_t PayloadBitsRead() const
    {
        return 8 * ((uint64_t)m_nTransferred - m_nBufCount + m_nPastEndBytes) - (uint64_t)m_nBitCount;
    }

    // For a reader that fetches the payload itself (the parallel LZW
    // expansion) while this object's own reads wait: the length of the file
    // as it was opened, and its bytes at nPos (several threads may read at
    // once). Before the object's own reads go on, SeekRaw puts the raw
    // channel back where they left it.
    UINT FileLength() const { return m_nFileLength; }
    UINT ReadRawAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const { return m_pRaw->ReadAt(nPos, pBuffer, nCount); }
    void SeekRaw(ULONGLONG nPos) { m_pRaw->Seek((LONGLONG)nPos, CFile::begin); }

    // The counters of the container header: read from the file when reading,
    // counted while writing and patched into the header by Close.
    UINT m_nUncompressedSize = 0;
    UINT m_nPayloadSize = 0;

protected:
    CByteChannel() = default;
    ~CByteChannel();

    // Replaces the buffer by a fresh one; false when memory runs out.
    bool AllocBuffer();
    void FreeBuffer();
    // Transfers start over m_pRaw, after the header, with nTransferred
    // bytes counted already. With bCountAll every byte written is a payload
    // and an uncompressed byte (the type without a header).
    void BeginTransfers(bool bWrite, bool bCountAll, UINT nTransferred, UINT nFileLength);
    // Writes out the bytes waiting in the buffer and releases it. The bit
    // rack is not written.
    void EndTransfers();

    UINT ReadBytes(BYTE* pBuffer, UINT nCount);
    void WriteBytes(const BYTE* pData, UINT nCount, BOOL bProgress);

    // Bit channel. Writing keeps the pending bits of the last byte in
    // m_nBitRack (m_nBitCount of them, right-aligned, fewer than 8); a byte
    // goes out as soon as it is complete. Reading keeps up to a rack's worth
    // of bits fetched ahead from the byte buffer; past the end of the file every bit
    // reads as 1, as if the file went on with FF bytes. The codecs' loops
    // use CBitWriter, CBitReader and CBitCursor, which keep the same state
    // in locals.
    inline int ReadByte();
    inline void WriteByte(BYTE b);
    inline void OutputBit(int nBit);
    inline void OutputBits(UINT nCode, int nCount, int nProgressValue = 0, BOOL bProgress = FALSE);
    void FlushBits();
    inline int InputBit();
    inline UINT InputBits(int nCount);

    CRawChannel* m_pRaw = nullptr;
    BYTE* m_pBuffer = nullptr;
    UINT m_nTransferred = 0;
    UINT m_nBufCount = 0;
    UINT m_nBufOffset = 0;
    UINT m_nFileLength = 0;
    BOOL m_bRead = FALSE;
    BOOL m_bWrite = FALSE;
    BITRACK m_nBitRack = 0;
    int m_nBitCount = 0;
    // Bytes ReadByte has found missing past the end of the file; the bit
    // reader stands 1 bits in for each.
    uint64_t m_nPastEndBytes = 0;

private:
    friend class CBitWriter;
    friend class CBitReader;
    friend class CBitCursor;

    // Takes whole bytes until more than COMPRESS_RACK_BITS - 8 bits are held.
    void RefillBits();
    void WriteOut(const BYTE* pData, BOOL bProgress);

    // The bytes can go straight into the buffer: open for writing with a
    // buffer, and a type that does not count bytes in WriteBytes.
    bool m_bFastWrite = false;
    bool m_bFastRead = false;
    bool m_bCountAll = false;
};

inline int CByteChannel::ReadByte()
{
    if (m_bFastRead && m_nBufCount > 0) {
        --m_nBufCount;
        return m_pBuffer[m_nBufOffset++];
    }
    BYTE b;
    if (ReadBytes(&b, 1))
        return b;
    ++m_nPastEndBytes;
    return -1;
}

inline void CByteChannel::WriteByte(BYTE b)
{
    if (m_bFastWrite && m_nBufCount < COMPRESS_BUFFER_SIZE) {
        m_pBuffer[m_nBufOffset++] = b;
        ++m_nBufCount;
    } else {
        WriteBytes(&b, 1, TRUE);
    }
    ++m_nPayloadSize;
}

inline void CByteChannel::OutputBits(UINT nCode, int nCount, int nProgressValue, BOOL bProgress)
{
    if (bProgress && nProgressValue % (int)COMPRESS_PROGRESS_STEP == 0)
        ReportProgress((UINT)nProgressValue);
    // At most 7 pending bits plus 32 new ones: 64 bits hold them.
    uint64_t nRack = ((uint64_t)m_nBitRack << nCount) | (nCode & (uint32_t)(0xFFFFFFFFull >> (32 - nCount)));
    int nBits = m_nBitCount + nCount;
    while (nBits >= 8) {
        nBits -= 8;
        WriteByte((BYTE)(nRack >> nBits));
    }
    m_nBitRack = (BITRACK)nRack & ((1u << nBits) - 1);
    m_nBitCount = nBits;
}

inline void CByteChannel::OutputBit(int nBit)
{
    OutputBits(nBit ? 1u : 0u, 1);
}

inline UINT CByteChannel::InputBits(int nCount)
{
    // Wider than one refill serves (only on a 32-bit rack): in two parts.
    if (nCount > COMPRESS_READ_BITS) {
        const UINT nHigh = InputBits(nCount - 16);
        return (nHigh << 16) | InputBits(16);
    }
    if (m_nBitCount < nCount)
        RefillBits();
    m_nBitCount -= nCount;
    return (UINT)(m_nBitRack >> m_nBitCount) & (0xFFFFFFFFu >> (32 - nCount));
}

inline int CByteChannel::InputBit()
{
    return (int)InputBits(1);
}
