// CBitWriter: the bit writer of a codec's inner loop. The rack and the place
// in the byte buffer live in the helper instead of in the object, and whole
// bytes go into the buffer with one store. Near the end of the buffer, or
// when the object cannot take bytes straight into its buffer, each call goes
// to the object's own OutputBits instead. Either way the bytes, the moments
// the buffer is written out and the progress calls are those of OutputBits:
// the fast path only ever touches bytes that stay inside the buffer, where
// WriteByte would put them without writing anything out.
//
// A helper is a local of the loop: everything but the slow path is inline,
// and that takes and gives back the helper by value, so the compiler can
// keep its fields in registers. Between the helper's construction and End
// the object's own channel must not be used; End hands the state back.
// Should the slow path raise, the object holds the state already and End is
// not needed.
#pragma once

#include "codec/ByteChannel.h"

class CBitWriter {
public:
    explicit CBitWriter(CByteChannel& channel) { Load(channel); }

    // The low nCount bits of nCode (nCount 1 to 25: with the pending bits
    // they fill a 32-bit rack at most), most significant first.
    inline void Put(UINT nCode, int nCount);
    inline void End();

private:
    inline void Load(CByteChannel& channel);
    static CBitWriter PutSlow(CBitWriter w, UINT nCode, int nCount);

    CByteChannel* m_pChannel;
    BYTE* m_p;       // next byte of the buffer
    BYTE* m_pLimit;  // the fast path needs a rack's bytes of room
    BYTE* m_pStart;  // m_p when loaded, for the counters
    BITRACK m_nRack; // pending bits in the low m_nBits (fewer than 8)
    int m_nBits;
};

inline void CBitWriter::Load(CByteChannel& c)
{
    static BYTE s_none;
    m_pChannel = &c;
    if (c.m_bFastWrite && c.m_pBuffer) {
        m_p = m_pStart = c.m_pBuffer + c.m_nBufCount;
        m_pLimit = c.m_pBuffer + COMPRESS_BUFFER_SIZE - sizeof(BITRACK);
    } else {
        m_p = m_pStart = m_pLimit = &s_none;
    }
    m_nRack = c.m_nBitRack;
    m_nBits = c.m_nBitCount;
}

inline void CBitWriter::End()
{
    CByteChannel& c = *m_pChannel;
    if (m_p != m_pStart) {
        const UINT nNew = (UINT)(m_p - m_pStart);
        c.m_nBufCount += nNew;
        c.m_nBufOffset += nNew;
        c.m_nPayloadSize += nNew;
        m_pStart = m_p;
    }
    c.m_nBitRack = m_nRack & ((1u << m_nBits) - 1);
    c.m_nBitCount = m_nBits;
}

inline void CBitWriter::Put(UINT nCode, int nCount)
{
    if (m_p < m_pLimit) {
        // Same bytes as OutputBits: the pending bits and the new code, whole
        // bytes out, fewer than 8 bits kept. All the rack's bytes stored lie
        // in the buffer; only the complete ones are counted, the rest are
        // overwritten by the next call.
        constexpr int W = COMPRESS_RACK_BITS;
        m_nRack = (m_nRack << nCount) | (nCode & ((1u << nCount) - 1));
        m_nBits += nCount;
        const BITRACK n = m_nRack << (W - m_nBits);
        for (int i = 0; i < W / 8; ++i)
            m_p[i] = (BYTE)(n >> (W - 8 - 8 * i));
        m_p += m_nBits >> 3;
        m_nBits &= 7;
    } else {
        *this = PutSlow(*this, nCode, nCount);
    }
}
