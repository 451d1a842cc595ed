// CBitCursor: a bit reader for a loop that takes one code at a time and has
// few registers to spare. Where CBitReader keeps a rack, a count, a pointer
// and an end, the cursor keeps a single bit position in the byte buffer: a
// code is one 32-bit load at position / 8, shifted by position % 8, so the
// chain from one code to the next is one addition. The bits, the bytes taken
// and ReadPastEnd are those of InputBits: near the end of the buffered bytes,
// or while the channel's rack holds bits that are not the buffer's, each
// code comes through the channel's own InputBits instead. Between
// construction and End the object's own channel must not be used; End hands
// the state back.
#pragma once

#include "codec/ByteChannel.h"

class CBitCursor {
public:
    explicit CBitCursor(CByteChannel& channel) { Load(channel); }

    // The next nCount bits (1 to 25), the first read the most significant.
    inline UINT Get(int nCount);
    // The nCount bits (1 to 25) from bit nPos of pBase on, the first the
    // most significant; the 4 bytes from nPos / 8 on must be readable. For
    // a reader of bytes that are all in memory (the parallel LZW scan).
    static inline UINT BitsAt(const BYTE* pBase, UINT nPos, int nCount);
    void End();

private:
    void Load(CByteChannel& channel);
    static UINT GetSlow(CBitCursor& cursor, int nCount);

    CByteChannel* m_pChannel;
    const BYTE* m_pBase; // the byte that holds bit 0 of the positions
    int m_nPos;          // bits taken from m_pBase on
    // The fast path holds while m_nPos <= m_nLimit: the 4 bytes from
    // m_nPos / 8 on are buffered. -1 when fewer than 4 are.
    int m_nLimit;
};

inline UINT CBitCursor::BitsAt(const BYTE* pBase, UINT nPos, int nCount)
{
    const BYTE* p = pBase + (nPos >> 3);
    const UINT n = ((UINT)p[0] << 24) | ((UINT)p[1] << 16) | ((UINT)p[2] << 8) | p[3];
    return (n >> (32 - (nPos & 7) - nCount)) & (0xFFFFFFFFu >> (32 - nCount));
}

inline UINT CBitCursor::Get(int nCount)
{
    if (m_nPos <= m_nLimit) {
        const UINT nCode = BitsAt(m_pBase, (UINT)m_nPos, nCount);
        m_nPos += nCount;
        return nCode;
    }
    return GetSlow(*this, nCount);
}
