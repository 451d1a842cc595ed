#include "codec/LzssFile.h"

#include "codec/BitReader.h"

#include <cstring>

namespace {

constexpr UINT LZSS_POS_MASK = LZSS_WINDOW_SIZE - 1;

// Number of leading bytes (0 to 17) in which the strings at a and b agree.
// Word-wise: the first set bit of the XOR is the first byte that differs.
inline UINT CommonPrefix(const BYTE* a, const BYTE* b)
{
    for (UINT k = 0; k < 16; k += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (uint64_t d = x ^ y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return k + (UINT)(__builtin_clzll(d) >> 3);
#else
            return k + (UINT)(__builtin_ctzll(d) >> 3);
#endif
        }
    }
    return a[16] == b[16] ? 17 : 16;
}

} // namespace

CLzssFile::CLzssFile() : CCompressedFile(COMPRESS_LZSS)
{
    std::memset(m_Window, 0, sizeof m_Window);
    std::memset(m_Tree, 0, sizeof m_Tree);
}

BOOL CLzssFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    std::memset(m_Window, 0, sizeof m_Window);
    m_nCompressionType = COMPRESS_LZSS;
    m_nCurrentPos = 1;
    m_nEncodeState = LZSS_ENCODE_FILL;
    m_nCarryCount = m_nCarryPos = 0;
    m_nFilled = 0;
    m_nBufPos = 0;
    m_nInputLeft = 0;
    m_nLookAhead = m_nReplaceCount = 0;
    m_nMatchLength = m_nMatchPos = 0;
    m_bEnded = false;
    return CCompressedFile::Open(pszFileName, nOpenFlags, pError);
}

// The encoder reads strings across the end of the window from the copy of
// its first 17 bytes, so every write to those keeps the copy in step.
inline void CLzssFile::PutWindowByte(UINT nPos, BYTE b)
{
    m_Window[nPos] = b;
    if (nPos < (UINT)LZSS_LOOK_AHEAD)
        m_Window[LZSS_WINDOW_SIZE + nPos] = b;
}

void CLzssFile::WriteData(const BYTE* pData, UINT nCount)
{
    if (!m_bOpen || !IsWriting())
        return;
    m_nInputLeft = nCount;
    m_nBufPos = 0;
    Encode(pData, FALSE);
    m_nUncompressedSize += nCount;
}

BOOL CLzssFile::EndStream()
{
    m_nInputLeft = 0;
    m_nBufPos = 0;
    Encode(nullptr, TRUE);
    // A 0 flag and position 0; the bits past the last whole byte are lost.
    OutputBits(LZSS_END_POSITION, 1 + LZSS_POSITION_BITS);
    return TRUE;
}

// Takes input from pData at m_nBufPos, m_nInputLeft bytes. Without the end
// of input, the encoder stops where it needs a byte that has not come yet
// and goes on from there with the next call, so the payload does not depend
// on how the input is split into calls.
void CLzssFile::Encode(const BYTE* pData, BOOL bEndOfInput)
{
    if (m_nEncodeState == LZSS_ENCODE_FILL) {
        while (m_nFilled < LZSS_LOOK_AHEAD) {
            if (bEndOfInput)
                break;
            if (m_nInputLeft == 0)
                return;
            ++m_nFilled;
            PutWindowByte((UINT)m_nFilled, pData[m_nBufPos++]);
            --m_nInputLeft;
        }
        m_nLookAhead = m_nFilled;
        ResetTree();
        m_nMatchPos = 0;
        m_nMatchLength = 0;
        m_nEncodeState = LZSS_ENCODE_READY;
    }
    m_nEncodeState = LZSS_ENCODE_RUN;

    for (;;) {
        while (m_nReplaceCount > 0) {
            if (m_nInputLeft == 0 && !bEndOfInput)
                return;
            const UINT nAhead = ((UINT)m_nCurrentPos + LZSS_LOOK_AHEAD) & LZSS_POS_MASK;
            RemoveString(nAhead);
            if (m_nInputLeft > 0) {
                PutWindowByte(nAhead, pData[m_nBufPos++]);
                --m_nInputLeft;
            } else {
                --m_nLookAhead;
            }
            m_nCurrentPos = (m_nCurrentPos + 1) & (int)LZSS_POS_MASK;
            if (m_nLookAhead != 0)
                m_nMatchLength = InsertString((UINT)m_nCurrentPos, m_nMatchPos);
            --m_nReplaceCount;
        }
        if (m_nLookAhead <= 0)
            return;
        if (m_nMatchLength > m_nLookAhead)
            m_nMatchLength = m_nLookAhead;
        if (m_nMatchLength < LZSS_MIN_MATCH) {
            m_nReplaceCount = 1;
            OutputBits(0x100u | m_Window[m_nCurrentPos], 9);
        } else {
            // Flag 0, position, length - 2: one 17-bit code.
            OutputBits(((UINT)m_nMatchPos << LZSS_LENGTH_BITS) | (UINT)(m_nMatchLength - LZSS_MIN_MATCH),
                       1 + LZSS_POSITION_BITS + LZSS_LENGTH_BITS);
            m_nReplaceCount = m_nMatchLength;
        }
    }
}

void CLzssFile::ResetTree()
{
    std::memset(m_Tree, 0, sizeof m_Tree);
    m_Tree[LZSS_ROOT_NODE].nLarger = 1;
    m_Tree[1].nParent = LZSS_ROOT_NODE;
    m_Tree[1].nLarger = m_Tree[1].nSmaller = LZSS_NO_NODE;
}

// Every link holds an index from 0 to 4096 (slot 0 included), and every
// string read starts at most at 4096, so the 17 bytes compared stay inside
// the window and its copied head.
int CLzssFile::InsertString(UINT nNew, int& nMatchPos)
{
    if (nNew == LZSS_NO_NODE)
        return 0;
    const BYTE* const pNew = m_Window + nNew;
    UINT nTest = m_Tree[LZSS_ROOT_NODE].nLarger;
    UINT nBest = 0;
    for (;;) {
        const BYTE* const pTest = m_Window + nTest;
        const UINT i = CommonPrefix(pNew, pTest);
        if (i >= nBest) {
            nBest = i;
            nMatchPos = (int)nTest;
            if (i == (UINT)LZSS_LOOK_AHEAD) {
                SubstituteNode(nTest, nNew);
                return LZSS_LOOK_AHEAD;
            }
        }
        UINT& nChild = pNew[i] >= pTest[i] ? m_Tree[nTest].nLarger : m_Tree[nTest].nSmaller;
        if (nChild == LZSS_NO_NODE) {
            nChild = nNew;
            m_Tree[nNew].nParent = nTest;
            m_Tree[nNew].nLarger = m_Tree[nNew].nSmaller = LZSS_NO_NODE;
            return (int)nBest;
        }
        nTest = nChild;
    }
}

void CLzssFile::RemoveString(UINT p)
{
    if (m_Tree[p].nParent == LZSS_NO_NODE)
        return;
    if (m_Tree[p].nLarger == LZSS_NO_NODE) {
        SpliceNode(p, m_Tree[p].nSmaller);
    } else if (m_Tree[p].nSmaller == LZSS_NO_NODE) {
        SpliceNode(p, m_Tree[p].nLarger);
    } else {
        const UINT r = FindPredecessor(p);
        RemoveString(r);
        SubstituteNode(p, r);
    }
}

void CLzssFile::SpliceNode(UINT nOld, UINT nNew)
{
    const UINT nParent = m_Tree[nOld].nParent;
    m_Tree[nNew].nParent = nParent;
    if (m_Tree[nParent].nLarger == nOld)
        m_Tree[nParent].nLarger = nNew;
    else
        m_Tree[nParent].nSmaller = nNew;
    m_Tree[nOld].nParent = LZSS_NO_NODE;
}

void CLzssFile::SubstituteNode(UINT nOld, UINT nNew)
{
    const UINT nParent = m_Tree[nOld].nParent;
    if (m_Tree[nParent].nSmaller == nOld)
        m_Tree[nParent].nSmaller = nNew;
    else
        m_Tree[nParent].nLarger = nNew;
    m_Tree[nNew] = m_Tree[nOld];
    m_Tree[m_Tree[nNew].nSmaller].nParent = nNew;
    m_Tree[m_Tree[nNew].nLarger].nParent = nNew;
    m_Tree[nOld].nParent = LZSS_NO_NODE;
}

UINT CLzssFile::FindPredecessor(UINT nNode) const
{
    UINT n = m_Tree[nNode].nSmaller;
    while (m_Tree[n].nLarger != LZSS_NO_NODE)
        n = m_Tree[n].nLarger;
    return n;
}

UINT CLzssFile::Read(void* pBuffer, UINT nCount)
{
    if (!m_bOpen || IsWriting() || m_bEnded || nCount == 0)
        return 0;
    BYTE* const pOut = static_cast<BYTE*>(pBuffer);
    UINT nPos = 0;
    while (m_nCarryCount > 0 && nPos < nCount) {
        pOut[nPos++] = m_Carry[m_nCarryPos++];
        --m_nCarryCount;
    }
    if (nPos == nCount)
        return nCount;

    // Every token needs at most 17 bits, so one refill serves a whole token.
    CBitReader in(*this);
    UINT nCur = (UINT)m_nCurrentPos;
    BYTE* const pWindow = m_Window;
    while (nPos < nCount) {
        in.Need(1 + LZSS_POSITION_BITS + LZSS_LENGTH_BITS);
        if (in.Peek(1)) {
            const BYTE b = (BYTE)in.Peek(9);
            in.Skip(9);
            pOut[nPos++] = b;
            pWindow[nCur] = b;
            nCur = (nCur + 1) & LZSS_POS_MASK;
            continue;
        }
        const UINT nMatchPos = in.Peek(1 + LZSS_POSITION_BITS) & LZSS_POS_MASK;
        if (nMatchPos == LZSS_END_POSITION) {
            in.Skip(1 + LZSS_POSITION_BITS);
            m_bEnded = true;
            break;
        }
        const UINT nLength = (in.Peek(1 + LZSS_POSITION_BITS + LZSS_LENGTH_BITS) & 0xF) + LZSS_MIN_MATCH;
        in.Skip(1 + LZSS_POSITION_BITS + LZSS_LENGTH_BITS);
        m_nMatchPos = (int)nMatchPos;
        m_nMatchLength = (int)nLength - 1;
        // Byte by byte, each read before the next write: a copy may overlap
        // the bytes it produces.
        if (nLength <= nCount - nPos) {
            BYTE* p = pOut + nPos;
            for (UINT i = 0; i < nLength; ++i) {
                const BYTE c = pWindow[(nMatchPos + i) & LZSS_POS_MASK];
                pWindow[nCur] = c;
                nCur = (nCur + 1) & LZSS_POS_MASK;
                p[i] = c;
            }
            nPos += nLength;
        } else {
            // The rest of the copy, at most 16 bytes, waits for the next call.
            m_nCarryPos = 0;
            for (UINT i = 0; i < nLength; ++i) {
                const BYTE c = pWindow[(nMatchPos + i) & LZSS_POS_MASK];
                if (nPos < nCount)
                    pOut[nPos++] = c;
                else
                    m_Carry[m_nCarryCount++] = c;
                pWindow[nCur] = c;
                nCur = (nCur + 1) & LZSS_POS_MASK;
            }
        }
    }
    in.End();
    m_nCurrentPos = (int)nCur;
    return nPos;
}
