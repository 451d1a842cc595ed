// CBitReader: the bit reader of a codec's inner loop, the counterpart of
// CBitWriter. Up to a rack's worth of bits (the machine's word) is held in
// the helper; a refill takes whole
// bytes from the byte buffer with one load, or, near the end of the
// buffered bytes, goes to the object's own refill, which takes them one at
// a time through ReadByte (refilling the buffer, and reading 1 bits past
// the end of the file). Either way the same bytes are taken at the same
// moments, so the bits, the counters and ReadPastEnd are those of
// InputBits. Between construction and End the object's own channel must
// not be used; End hands the state back.
#pragma once

#include "codec/ByteChannel.h"

class CBitReader {
public:
    explicit CBitReader(CByteChannel& channel) { Load(channel); }

    // The next nCount bits (1 to COMPRESS_READ_BITS), the first read the
    // most significant.
    inline UINT Get(int nCount);
    // For a loop that decodes a token from several fields: at least nCount
    // bits (1 to COMPRESS_READ_BITS) held, fetched as Get fetches them; then Peek looks at
    // up to that many without taking them and Skip takes them.
    inline void Need(int nCount);
    inline UINT Peek(int nCount) const;
    inline void Skip(int nCount) { m_nBits -= nCount; }
    inline void End();

private:
    inline void Load(CByteChannel& channel);
    static CBitReader RefillSlow(CBitReader r);

    CByteChannel* m_pChannel;
    const BYTE* m_p;    // next unread byte of the buffer
    const BYTE* m_pEnd; // end of the buffered bytes
    const BYTE* m_pStart;
    BITRACK m_nRack; // valid bits in the low m_nBits
    int m_nBits;
};

inline void CBitReader::Load(CByteChannel& c)
{
    static BYTE s_none;
    m_pChannel = &c;
    if (c.m_bFastRead && c.m_pBuffer) {
        m_p = m_pStart = c.m_pBuffer + c.m_nBufOffset;
        m_pEnd = m_p + c.m_nBufCount;
    } else {
        m_p = m_pStart = m_pEnd = &s_none;
    }
    m_nRack = c.m_nBitRack;
    m_nBits = c.m_nBitCount;
}

inline void CBitReader::End()
{
    CByteChannel& c = *m_pChannel;
    if (m_p != m_pStart) {
        const UINT nTaken = (UINT)(m_p - m_pStart);
        c.m_nBufOffset += nTaken;
        c.m_nBufCount -= nTaken;
        m_pStart = m_p;
    }
    c.m_nBitRack = m_nRack;
    c.m_nBitCount = m_nBits;
}

inline void CBitReader::Need(int nCount)
{
    if (m_nBits < nCount) {
        constexpr int W = COMPRESS_RACK_BITS;
        if (m_pEnd - m_p >= (int)sizeof(BITRACK)) {
            // The refill takes whole bytes until more than W - 8 bits are
            // held: (W - held) / 8 of them (at least one, as fewer than W - 7
            // are held). They are all in the buffer, so take them in one load.
            const int nBytes = (W - m_nBits) >> 3;
            BITRACK n = 0;
            for (int i = 0; i < (int)sizeof(BITRACK); ++i)
                n = (n << 8) | m_p[i];
            m_nRack = nBytes == W / 8 ? n : (m_nRack << (8 * nBytes)) | (n >> (W - 8 * nBytes));
            m_p += nBytes;
            m_nBits += 8 * nBytes;
        } else {
            *this = RefillSlow(*this);
        }
    }
}

inline UINT CBitReader::Peek(int nCount) const
{
    return (UINT)(m_nRack >> (m_nBits - nCount)) & (0xFFFFFFFFu >> (32 - nCount));
}

inline UINT CBitReader::Get(int nCount)
{
    Need(nCount);
    const UINT n = Peek(nCount);
    Skip(nCount);
    return n;
}
