#include "codec/BitCursor.h"

void CBitCursor::Load(CByteChannel& c)
{
    m_pChannel = &c;
    m_pBase = nullptr;
    m_nPos = 0;
    m_nLimit = -1;
    if (!c.m_bFastRead || !c.m_pBuffer)
        return;
    // The rack's bits can be read from the buffer when they are the last
    // bits of the bytes before the offset; their values are compared, so it
    // does not matter how they got into the rack.
    const int nHeld = c.m_nBitCount;
    const int nBack = (nHeld + 7) >> 3;
    if (nBack > (int)c.m_nBufOffset)
        return;
    const BYTE* p = c.m_pBuffer + c.m_nBufOffset - nBack;
    if (nHeld > 0) {
        BITRACK n = 0;
        for (int i = 0; i < nBack; ++i)
            n = (n << 8) | p[i];
        const BITRACK nMask = nHeld >= COMPRESS_RACK_BITS ? ~(BITRACK)0 : ((BITRACK)1 << nHeld) - 1;
        if (((n ^ c.m_nBitRack) & nMask) != 0)
            return;
    }
    m_pBase = p;
    m_nPos = 8 * nBack - nHeld;
    const int nBytes = nBack + (int)c.m_nBufCount;
    m_nLimit = nBytes >= 4 ? 8 * (nBytes - 4) + 7 : -1;
}

void CBitCursor::End()
{
    if (!m_pBase)
        return;
    // Whole bytes taken leave the buffer; a byte begun goes to the rack with
    // its bits not yet taken.
    CByteChannel& c = *m_pChannel;
    const int nTaken = (m_nPos + 7) >> 3;
    const UINT nOffset = (UINT)(m_pBase - c.m_pBuffer) + (UINT)nTaken;
    c.m_nBufCount -= nOffset - c.m_nBufOffset;
    c.m_nBufOffset = nOffset;
    c.m_nBitCount = 8 * nTaken - m_nPos;
    c.m_nBitRack = c.m_nBitCount ? m_pBase[nTaken - 1] : 0;
    m_pBase = nullptr;
    m_nPos = 0;
    m_nLimit = -1;
}

UINT CBitCursor::GetSlow(CBitCursor& cursor, int nCount)
{
    cursor.End();
    const UINT nCode = cursor.m_pChannel->InputBits(nCount);
    cursor.Load(*cursor.m_pChannel);
    return nCode;
}
