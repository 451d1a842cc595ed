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

// The state of Read's loop, in locals while it runs.
struct CLzwDecoder::CLoop {
    // Places in the run map to places in pOut by nBase: place = index +
    // nBase, modulo 2^32. A run's output stays below 2^32 bytes (at most
    // 34765 strings of at most 35023 bytes), so places fit 32 bits, and a
    // place from before this call maps to an index beyond every index
    // delivered so far. 32-bit arithmetic keeps this in one register on a
    // 32-bit target.
    UINT nBase;
    UINT nNext;
    UINT nBits;
    // The previous string: its code and length. It ends where the next
    // string begins, and its first byte is found by its chain where needed,
    // so that neither is kept in the loop.
    UINT nOld;
    UINT nOldLength;
    UINT nDelivered;
};

// The state back into the object; Read returns what this returns.
COMPRESS_FORCE_INLINE UINT CLzwDecoder::Finish(CLoop& s, CBitCursor& in, UINT nState)
{
    in.End();
    m_nReadState = nState;
    m_nNextCode = s.nNext;
    m_nCodeBits = s.nBits;
    m_nOldCode = s.nOld;
    m_nRunPos = s.nBase + s.nDelivered;
    return s.nDelivered;
}

// Start of a run: an empty dictionary and a single byte. False at the end
// code, or a stream that breaks the rules there.
COMPRESS_FORCE_INLINE bool CLzwDecoder::StartRun(CLoop& s, CBitCursor& in, BYTE* pOut)
{
    s.nNext = LZW_FIRST_CODE;
    s.nBits = LZW_MIN_BITS;
    const UINT nFirst = in.Get((int)s.nBits);
    if (nFirst > 255)
        return false;
    s.nBase = 0u - s.nDelivered;
    pOut[s.nDelivered++] = (BYTE)nFirst;
    s.nOld = nFirst;
    s.nOldLength = 1;
    return true;
}

// The end, reset and widen codes: the state Read goes on in.
COMPRESS_FORCE_INLINE UINT CLzwDecoder::TakeControl(CLoop& s, UINT nCode)
{
    if (nCode == LZW_CODE_END)
        return LZW_READ_ENDED;
    if (nCode == LZW_CODE_RESET)
        return LZW_READ_FRESH;
    if (s.nBits >= LZW_MAX_BITS)
        return LZW_READ_ENDED;
    ++s.nBits;
    return LZW_READ_STRING;
}

// A string that does not fit the room left: what fits goes to pDst, the
// rest waits in the stack for the next call.
COMPRESS_FORCE_INLINE void CLzwDecoder::DeliverPart(CLoop& s, UINT nCode, UINT nNew, UINT nLength, BYTE* pDst,
                                                    UINT nRoom)
{
    CTables& t = *m_pTables;
    if (nCode == nNew)
        t.suffix[nNew] = (BYTE)FirstByte(s.nOld);
    DeliverCode(nCode);
    t.suffix[nNew] = t.stack[nLength - 1];
    s.nDelivered += DrainStack(pDst, nRoom);
    s.nOld = nCode;
    s.nOldLength = nLength;
}

// Writes the string of nCode (a string code, or the new one nNew) of
// nLength bytes at pDst, with room for nRoom.
COMPRESS_FORCE_INLINE void CLzwDecoder::CopyString(CLoop& s, UINT nCode, bool bNew, UINT nLength, BYTE* pOut,
                                                   BYTE* pDst, UINT nRoom)
{
    CTables& t = *m_pTables;
    // Fast path: the string was delivered before in this call, so copy
    // those bytes instead of walking the chain; they are the same bytes, as
    // a code always stands for the same string in a run. A new code's
    // string is the previous string (just before pDst) and its first byte,
    // which is then the first byte at pDst.
    const UINT nCopy = bNew ? s.nOldLength : nLength;
    const UINT nSrc = t.pos[nCode] - s.nBase;
    if (COMPRESS_LIKELY(nSrc <= s.nDelivered && nCopy <= s.nDelivered - nSrc)) {
        const BYTE* const pSrc = pOut + nSrc;
        if (nRoom - nLength >= 16)
            CopyAhead(pDst, pSrc, nCopy);
        else
            std::memcpy(pDst, pSrc, nCopy);
    } else {
        UnwindCode(bNew ? s.nOld : nCode, pDst + nCopy - 1);
    }
    if (bNew)
        pDst[nCopy] = *pDst;
}

UINT CLzwDecoder::Read(CByteChannel& channel, BYTE* pOut, UINT nCount)
{
    if (nCount == 0 || !m_pTables || m_nReadState == LZW_READ_ENDED)
        return 0;
    CLoop s;
    s.nDelivered = 0;
    if (m_nReadState == LZW_READ_STRING) {
        s.nDelivered = DrainStack(pOut, nCount);
        if (s.nDelivered == nCount) {
            m_nRunPos += s.nDelivered;
            return s.nDelivered;
        }
    }

    CTables& t = *m_pTables;
    s.nBase = m_nRunPos;
    s.nNext = m_nNextCode;
    s.nBits = m_nCodeBits;
    s.nOld = m_nOldCode;
    s.nOldLength = t.length[s.nOld];
    CBitCursor in(channel);

    UINT nState = m_nReadState;
    for (;;) {
        if (COMPRESS_UNLIKELY(nState == LZW_READ_FRESH)) {
            if (!StartRun(s, in, pOut))
                return Finish(s, in, LZW_READ_ENDED);
            nState = LZW_READ_STRING;
            if (s.nDelivered == nCount)
                return Finish(s, in, nState);
        }

        const UINT nCode = in.Get((int)s.nBits);
        if (COMPRESS_UNLIKELY(nCode - LZW_CODE_END < 3)) {
            nState = TakeControl(s, nCode);
            if (nState == LZW_READ_ENDED)
                return Finish(s, in, nState);
            continue;
        }
        // A valid stream names only defined codes and the one the encoder
        // has just given out; the table and every chain stay in range
        // because each entry's prefix is a lower code.
        if (COMPRESS_UNLIKELY(nCode > s.nNext || s.nNext >= LZW_TABLE_SIZE))
            return Finish(s, in, LZW_READ_ENDED);

        // The entry for the previous string ends with this string's first
        // byte. For the code not yet defined that byte is the previous
        // string's first, so defining the entry first makes it decodable.
        const UINT nNew = s.nNext++;
        const bool bNew = nCode == nNew;
        const UINT nPos = s.nBase + s.nDelivered;
        t.pos[nNew] = nPos - s.nOldLength;
        t.length[nNew] = (uint16_t)(s.nOldLength + 1);
        t.prefix[nNew] = (uint16_t)s.nOld;

        const UINT nLength = bNew ? s.nOldLength + 1 : t.length[nCode];
        BYTE* const pDst = pOut + s.nDelivered;
        const UINT nRoom = nCount - s.nDelivered;
        if (COMPRESS_UNLIKELY(nLength > nRoom)) {
            DeliverPart(s, nCode, nNew, nLength, pDst, nRoom);
            return Finish(s, in, LZW_READ_STRING);
        }
        if (nCode < 256) {
            *pDst = (BYTE)nCode;
        } else {
            CopyString(s, nCode, bNew, nLength, pOut, pDst, nRoom);
            // Copy from the latest delivery next time: it is the likeliest
            // to be in the caller's buffer.
            t.pos[nCode] = nPos;
        }
        t.suffix[nNew] = *pDst;
        s.nDelivered += nLength;
        s.nOld = nCode;
        s.nOldLength = nLength;
        if (s.nDelivered == nCount)
            return Finish(s, in, nState);
    }
}
