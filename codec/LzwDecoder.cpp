#include "codec/LzwDecoder.h"

#include "codec/BitCursor.h"
#include "codec/Compiler.h"

#include <cstring>
#include <new>

namespace {

// Copies nLength bytes that lie wholly before pDst, 16 at a time; may write
// up to 15 bytes past the end, which the caller has room for.
inline void CopyAhead(BYTE* pDst, const BYTE* pSrc, UINT nLength)
{
    for (UINT i = 0; i < nLength; i += 16) {
        BYTE chunk[16];
        std::memcpy(chunk, pSrc + i, 16);
        std::memcpy(pDst + i, chunk, 16);
    }
}

} // namespace

struct CLzwDecoder::CTables {
    // Per code: where its string was last delivered (its place in the run's
    // output) and its length; the prefix code and last byte make the chain
    // for strings no longer in the caller's buffer.
    uint32_t pos[LZW_TABLE_SIZE];
    uint16_t length[LZW_TABLE_SIZE];
    uint16_t prefix[LZW_TABLE_SIZE];
    BYTE suffix[LZW_TABLE_SIZE];
    BYTE stack[LZW_TABLE_SIZE]; // a string, last byte first
};

CLzwDecoder::CLzwDecoder() = default;
CLzwDecoder::~CLzwDecoder() = default;

bool CLzwDecoder::Alloc()
{
    m_pTables.reset(new (std::nothrow) CTables());
    if (!m_pTables)
        return false;
    for (UINT c = 0; c < 256; ++c)
        m_pTables->length[c] = 1;
    return true;
}

void CLzwDecoder::Free()
{
    m_pTables.reset();
}

void CLzwDecoder::Restart()
{
    m_nNextCode = m_nCodeBits = 0;
    m_nReadState = LZW_READ_FRESH;
    m_nOldCode = m_nStackCount = 0;
    m_nRunPos = 0;
}

// Writes the string of a defined code from its last byte at pLast backwards,
// by its chain of prefixes. Each entry's prefix is a lower code, so the chain
// ends, after exactly the string's length.
void CLzwDecoder::UnwindCode(UINT nCode, BYTE* pLast)
{
    const uint16_t* const pPrefix = m_pTables->prefix;
    const BYTE* const pSuffix = m_pTables->suffix;
    BYTE* p = pLast;
    while (nCode > 255) {
        *p-- = pSuffix[nCode];
        nCode = pPrefix[nCode];
    }
    *p = (BYTE)nCode;
}

// The first byte of a defined code's string, by its chain of prefixes.
UINT CLzwDecoder::FirstByte(UINT nCode) const
{
    const uint16_t* const pPrefix = m_pTables->prefix;
    while (nCode > 255)
        nCode = pPrefix[nCode];
    return nCode;
}

// Places the string of a defined code in the decode stack, last byte first.
void CLzwDecoder::DeliverCode(UINT nCode)
{
    CTables& t = *m_pTables;
    const UINT nLength = t.length[nCode];
    BYTE* pStack = t.stack;
    UINT n = 0;
    while (nCode > 255) {
        pStack[n++] = t.suffix[nCode];
        nCode = t.prefix[nCode];
    }
    pStack[n] = (BYTE)nCode;
    m_nStackCount = nLength;
}

UINT CLzwDecoder::DrainStack(BYTE* pOut, UINT nRoom)
{
    UINT n = 0;
    while (m_nStackCount > 0 && n < nRoom)
        pOut[n++] = m_pTables->stack[--m_nStackCount];
    return n;
}

UINT CLzwDecoder::Read(CByteChannel& channel, BYTE* pOut, UINT nCount)
{
    if (nCount == 0 || !m_pTables || m_nReadState == LZW_READ_ENDED)
        return 0;
    UINT nDelivered = 0;

    if (m_nReadState == LZW_READ_STRING) {
        nDelivered = DrainStack(pOut, nCount);
        if (nDelivered == nCount) {
            m_nRunPos += nDelivered;
            return nDelivered;
        }
    }

    CTables& t = *m_pTables;
    // Places in the run map to places in pOut by nBase: place = index +
    // nBase, modulo 2^32. A run's output stays below 2^32 bytes (at most
    // 34765 strings of at most 35023 bytes), so places fit 32 bits, and a
    // place from before this call maps to an index beyond every index
    // delivered so far. 32-bit arithmetic keeps this in one register on a
    // 32-bit target.
    UINT nBase = m_nRunPos;
    UINT nNext = m_nNextCode;
    UINT nBits = m_nCodeBits;
    // The previous string: its code and length. It ends where the next
    // string begins, and its first byte is found by its chain where needed,
    // so that neither is kept in the loop.
    UINT nOld = m_nOldCode;
    UINT nOldLength = t.length[nOld];
    CBitCursor in(channel);

    auto finish = [&](UINT nState) {
        in.End();
        m_nReadState = nState;
        m_nNextCode = nNext;
        m_nCodeBits = nBits;
        m_nOldCode = nOld;
        m_nRunPos = nBase + nDelivered;
        return nDelivered;
    };

    UINT nState = m_nReadState;
    for (;;) {
        if (COMPRESS_UNLIKELY(nState == LZW_READ_FRESH)) {
            // Start of a run: an empty dictionary and a single byte.
            nNext = LZW_FIRST_CODE;
            nBits = LZW_MIN_BITS;
            const UINT nFirst = in.Get((int)nBits);
            if (nFirst > 255) // the end code, or a stream that breaks the rules
                return finish(LZW_READ_ENDED);
            nBase = 0u - nDelivered;
            pOut[nDelivered++] = (BYTE)nFirst;
            nOld = nFirst;
            nOldLength = 1;
            nState = LZW_READ_STRING;
            if (nDelivered == nCount)
                return finish(nState);
        }

        const UINT nCode = in.Get((int)nBits);
        if (COMPRESS_UNLIKELY(nCode - LZW_CODE_END < 3)) {
            if (nCode == LZW_CODE_END)
                return finish(LZW_READ_ENDED);
            if (nCode == LZW_CODE_RESET) {
                nState = LZW_READ_FRESH;
                continue;
            }
            if (nBits >= LZW_MAX_BITS)
                return finish(LZW_READ_ENDED);
            ++nBits;
            continue;
        }
        // A valid stream names only defined codes and the one the encoder
        // has just given out; the table and every chain stay in range
        // because each entry's prefix is a lower code.
        if (COMPRESS_UNLIKELY(nCode > nNext || nNext >= LZW_TABLE_SIZE))
            return finish(LZW_READ_ENDED);

        // The entry for the previous string ends with this string's first
        // byte. For the code not yet defined that byte is the previous
        // string's first, so defining the entry first makes it decodable.
        const UINT nNew = nNext++;
        const bool bNew = nCode == nNew;
        const UINT nPos = nBase + nDelivered;
        t.pos[nNew] = nPos - nOldLength;
        t.length[nNew] = (uint16_t)(nOldLength + 1);
        t.prefix[nNew] = (uint16_t)nOld;

        const UINT nLength = bNew ? nOldLength + 1 : t.length[nCode];
        BYTE* const pDst = pOut + nDelivered;
        const UINT nRoom = nCount - nDelivered;
        if (COMPRESS_UNLIKELY(nLength > nRoom)) {
            // The string does not fit: the rest waits in the stack.
            if (bNew)
                t.suffix[nNew] = (BYTE)FirstByte(nOld);
            DeliverCode(nCode);
            t.suffix[nNew] = t.stack[nLength - 1];
            nDelivered += DrainStack(pDst, nRoom);
            nOld = nCode;
            nOldLength = nLength;
            return finish(LZW_READ_STRING);
        }
        if (nCode < 256) {
            *pDst = (BYTE)nCode;
        } else {
            // Fast path: the string was delivered before in this call, so
            // copy those bytes instead of walking the chain; they are the
            // same bytes, as a code always stands for the same string in a
            // run. A new code's string is the previous string (just before
            // pDst) and its first byte, which is then the first byte at pDst.
            const UINT nCopy = bNew ? nOldLength : nLength;
            const UINT nSrc = t.pos[nCode] - nBase;
            if (COMPRESS_LIKELY(nSrc <= nDelivered && nCopy <= nDelivered - nSrc)) {
                const BYTE* const pSrc = pOut + nSrc;
                if (nRoom - nLength >= 16)
                    CopyAhead(pDst, pSrc, nCopy);
                else
                    std::memcpy(pDst, pSrc, nCopy);
            } else {
                UnwindCode(bNew ? nOld : nCode, pDst + nCopy - 1);
            }
            if (bNew)
                pDst[nCopy] = *pDst;
            // Copy from the latest delivery next time: it is the likeliest
            // to be in the caller's buffer.
            t.pos[nCode] = nPos;
        }
        t.suffix[nNew] = *pDst;
        nDelivered += nLength;
        nOld = nCode;
        nOldLength = nLength;
        if (nDelivered == nCount)
            return finish(nState);
    }
}
