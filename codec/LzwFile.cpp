#include "codec/LzwFile.h"

#include "codec/BitReader.h"
#include "codec/BitWriter.h"

#include <cstring>
#include <new>

// Branch hints for the rare cases of the coding loops.
#if defined(__GNUC__)
#define LZW_LIKELY(x) __builtin_expect(!!(x), 1)
#define LZW_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define LZW_LIKELY(x) (x)
#define LZW_UNLIKELY(x) (x)
#endif

namespace {

// Node records: the first child's code and byte, and two flags.
constexpr uint32_t LZW_NODE_ONE = 1u << 24;  // has a first child
constexpr uint32_t LZW_NODE_MANY = 1u << 25; // has further children, in the hash map

inline void Prefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

inline UINT HashSlot(uint32_t nKey, UINT nBits)
{
    return (nKey * 0x9E3779B1u) >> (32 - nBits);
}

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

constexpr UINT LZW_HASH_BITS = 16;
constexpr UINT LZW_HASH_SIZE = 1u << LZW_HASH_BITS;

} // namespace

struct CLzwFile::CEncoderTables {
    // Per code, its first child: code, byte and flags; 0 for a string
    // without children.
    uint32_t node[LZW_MAX_CODE + 1];
    // Every further child of a string that has more than one, by hash:
    // (prefix << 8 | byte) + 1 (0 = free) and the child's code. At most
    // 32509 of the 65536 slots are used, so a free one is always found.
    uint32_t hashKey[LZW_HASH_SIZE];
    uint16_t hashCode[LZW_HASH_SIZE];
    // The code of each two-byte string, by its two bytes; 0 = not in the
    // dictionary.
    uint16_t root[256 * 256];
};

struct CLzwFile::CDecoderTables {
    // Per code: where its string was last delivered (its place in the run's
    // output) and its length; the prefix code and last byte make the chain
    // for strings no longer in the caller's buffer.
    uint32_t pos[LZW_TABLE_SIZE];
    uint16_t length[LZW_TABLE_SIZE];
    uint16_t prefix[LZW_TABLE_SIZE];
    BYTE suffix[LZW_TABLE_SIZE];
    BYTE stack[LZW_TABLE_SIZE]; // a string, last byte first
};

CLzwFile::CLzwFile() : CCompressedFile(COMPRESS_LZW) {}

CLzwFile::~CLzwFile()
{
    FreeDictionary();
}

// Each direction gets only the tables it uses.
BOOL CLzwFile::AllocDictionary(bool bEncoder)
{
    FreeDictionary();
    m_bEncoder = bEncoder;
    if (bEncoder) {
        m_pEncoder.reset(new (std::nothrow) CEncoderTables);
        m_bDictAllocated = m_pEncoder != nullptr;
        return m_bDictAllocated;
    }
    m_pDecoder.reset(new (std::nothrow) CDecoderTables());
    m_bDictAllocated = m_pDecoder != nullptr;
    if (m_bDictAllocated)
        for (UINT c = 0; c < 256; ++c)
            m_pDecoder->length[c] = 1;
    return m_bDictAllocated;
}

void CLzwFile::FreeDictionary()
{
    m_pEncoder.reset();
    m_pDecoder.reset();
    m_bDictAllocated = FALSE;
}

void CLzwFile::ResetDictionary()
{
    // The node records need no clearing: each is set when its code is given.
    if (m_bEncoder) {
        std::memset(m_pEncoder->root, 0, sizeof m_pEncoder->root);
        std::memset(m_pEncoder->hashKey, 0, sizeof m_pEncoder->hashKey);
    }
    m_nNextCode = LZW_FIRST_CODE;
    m_nCodeBits = LZW_MIN_BITS;
    m_nWidenAt = 511;
}

BOOL CLzwFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_nCompressionType = COMPRESS_LZW;
    m_bStarted = FALSE;
    m_nNextCode = m_nCodeBits = m_nWidenAt = 0;
    m_nCharacter = 0;
    m_nReadState = LZW_READ_FRESH;
    m_nStringCode = m_nOldCode = m_nStackCount = 0;
    m_nRunPos = m_nOldPos = 0;
    if (!AllocDictionary(nOpenFlags != CFile::modeRead))
        return FALSE;
    ResetDictionary();
    return CCompressedFile::Open(pszFileName, nOpenFlags, pError);
}

// Adds a child that is known not to be in the hash map yet.
void CLzwFile::InsertChild(UINT nParent, UINT c, UINT nCode)
{
    CEncoderTables& t = *m_pEncoder;
    const uint32_t nKey = ((nParent << 8) | c) + 1;
    UINT nSlot = HashSlot(nKey, LZW_HASH_BITS);
    while (t.hashKey[nSlot] != 0)
        nSlot = (nSlot + 1) & (LZW_HASH_SIZE - 1);
    t.hashKey[nSlot] = nKey;
    t.hashCode[nSlot] = (uint16_t)nCode;
}

void CLzwFile::WriteData(const BYTE* pData, UINT nCount)
{
    m_nUncompressedSize += nCount;
    // Nothing to code into without an encoder's dictionary (not opened, or
    // opened for reading).
    if (nCount == 0 || !m_bDictAllocated || !m_bEncoder)
        return;
    UINT i = 0;
    if (!m_bStarted) {
        m_nStringCode = pData[0];
        m_bStarted = TRUE;
        i = 1;
    }
    CEncoderTables& t = *m_pEncoder;
    // The state lives in locals for the loop and goes back at the end.
    UINT nString = m_nStringCode;
    UINT nNext = m_nNextCode;
    UINT nBits = m_nCodeBits;
    UINT nWidenAt = m_nWidenAt;
    CBitWriter out(*this);
    for (; i < nCount; ++i) {
        const UINT c = pData[i];
        if (nString < 256) {
            uint16_t& nChild = t.root[(nString << 8) | c];
            if (nChild) {
                nString = nChild;
                continue;
            }
            nChild = (uint16_t)nNext;
        } else {
            // Should this byte end the string, the next string starts with
            // it and the byte after: fetch that two-byte string's node now,
            // while the lookup below waits for memory. Only loads; the
            // dictionary is the same either way.
            Prefetch(&t.node[t.root[(c << 8) | pData[i + (i + 1 < nCount)]]]);
            const uint32_t nRecord = t.node[nString];
            // The first child, when it is the one wanted (the flag makes an
            // empty record never match).
            if (((nRecord >> 16) & 0x1FF) == (c | 0x100)) {
                nString = nRecord & 0xFFFF;
                continue;
            }
            if (nRecord & LZW_NODE_MANY) {
                const uint32_t nKey = ((nString << 8) | c) + 1;
                UINT nSlot = HashSlot(nKey, LZW_HASH_BITS);
                uint32_t k;
                while ((k = t.hashKey[nSlot]) != 0 && k != nKey)
                    nSlot = (nSlot + 1) & (LZW_HASH_SIZE - 1);
                if (k) {
                    nString = t.hashCode[nSlot];
                    continue;
                }
                t.hashKey[nSlot] = nKey;
                t.hashCode[nSlot] = (uint16_t)nNext;
            } else if (nRecord == 0) {
                t.node[nString] = nNext | (c << 16) | LZW_NODE_ONE;
            } else {
                t.node[nString] = nRecord | LZW_NODE_MANY;
                InsertChild(nString, c, nNext);
            }
        }
        // A new string: it gets the next code, and the string matched so far
        // goes out.
        t.node[nNext] = 0;
        ++nNext;
        // As OutputBits with progress on: the byte's index first, when it
        // is a multiple of 1000, then the code.
        if (LZW_UNLIKELY((int)i % (int)COMPRESS_PROGRESS_STEP == 0))
            ReportProgress(i);
        out.Put(nString, (int)nBits);
        nString = c;
        if (LZW_UNLIKELY(nNext > LZW_MAX_CODE)) {
            out.Put(LZW_CODE_RESET, (int)nBits);
            ResetDictionary();
            nNext = m_nNextCode;
            nBits = m_nCodeBits;
            nWidenAt = m_nWidenAt;
        } else if (LZW_UNLIKELY(nNext > nWidenAt)) {
            out.Put(LZW_CODE_WIDEN, (int)nBits);
            ++nBits;
            nWidenAt = nWidenAt * 2 + 1;
        }
    }
    out.End();
    m_nStringCode = nString;
    m_nNextCode = nNext;
    m_nCodeBits = nBits;
    m_nWidenAt = nWidenAt;
}

BOOL CLzwFile::EndStream()
{
    OutputBits(m_nStringCode, (int)m_nCodeBits);
    OutputBits(LZW_CODE_END, (int)m_nCodeBits);
    return TRUE;
}

// Writes the string of a defined code from its last byte at pLast backwards,
// by its chain of prefixes. Each entry's prefix is a lower code, so the chain
// ends, after exactly the string's length.
void CLzwFile::UnwindCode(UINT nCode, BYTE* pLast)
{
    const uint16_t* const pPrefix = m_pDecoder->prefix;
    const BYTE* const pSuffix = m_pDecoder->suffix;
    BYTE* p = pLast;
    while (nCode > 255) {
        *p-- = pSuffix[nCode];
        nCode = pPrefix[nCode];
    }
    *p = (BYTE)nCode;
}

// Places the string of a defined code in the decode stack, last byte first.
void CLzwFile::DeliverCode(UINT nCode)
{
    CDecoderTables& t = *m_pDecoder;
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

UINT CLzwFile::DrainStack(BYTE* pOut, UINT nRoom)
{
    UINT n = 0;
    while (m_nStackCount > 0 && n < nRoom)
        pOut[n++] = m_pDecoder->stack[--m_nStackCount];
    return n;
}

UINT CLzwFile::Read(void* pBuffer, UINT nCount)
{
    if (nCount == 0 || !m_bDictAllocated || m_bEncoder || m_nReadState == LZW_READ_ENDED)
        return 0;
    BYTE* const pOut = static_cast<BYTE*>(pBuffer);
    UINT nDelivered = 0;

    if (m_nReadState == LZW_READ_STRING) {
        nDelivered = DrainStack(pOut, nCount);
        if (nDelivered == nCount) {
            m_nRunPos += nDelivered;
            return nDelivered;
        }
    }

    CDecoderTables& t = *m_pDecoder;
    // Places in the run map to places in pOut by nBase: place = index +
    // nBase. A run's output stays below 2^32 bytes (at most 34765 strings
    // of at most 35023 bytes), so places fit 32 bits.
    int64_t nBase = (int64_t)m_nRunPos;
    UINT nNext = m_nNextCode;
    UINT nBits = m_nCodeBits;
    UINT nOld = m_nOldCode;
    UINT nOldPos = m_nOldPos;
    UINT nOldLength = t.length[nOld];
    UINT nOldFirst = (BYTE)m_nCharacter;
    CBitReader in(*this);

    auto finish = [&](UINT nState) {
        in.End();
        m_nReadState = nState;
        m_nNextCode = nNext;
        m_nCodeBits = nBits;
        m_nOldCode = nOld;
        m_nOldPos = nOldPos;
        m_nCharacter = (int)nOldFirst;
        m_nRunPos = (UINT)(nBase + (int64_t)nDelivered);
        return nDelivered;
    };

    UINT nState = m_nReadState;
    for (;;) {
        if (LZW_UNLIKELY(nState == LZW_READ_FRESH)) {
            // Start of a run: an empty dictionary and a single byte.
            ResetDictionary();
            nNext = m_nNextCode;
            nBits = m_nCodeBits;
            const UINT nFirst = in.Get((int)nBits);
            if (nFirst > 255) // the end code, or a stream that breaks the rules
                return finish(LZW_READ_ENDED);
            nBase = -(int64_t)nDelivered;
            pOut[nDelivered++] = (BYTE)nFirst;
            nOld = nOldFirst = nFirst;
            nOldPos = 0;
            nOldLength = 1;
            nState = LZW_READ_STRING;
            if (nDelivered == nCount)
                return finish(nState);
        }

        const UINT nCode = in.Get((int)nBits);
        if (LZW_UNLIKELY(nCode - LZW_CODE_END < 3)) {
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
        if (LZW_UNLIKELY(nCode > nNext || nNext >= LZW_TABLE_SIZE))
            return finish(LZW_READ_ENDED);

        // The entry for the previous string ends with this string's first
        // byte. For the code not yet defined that byte is the previous
        // string's first, so defining the entry first makes it decodable.
        const UINT nNew = nNext++;
        const bool bNew = nCode == nNew;
        t.pos[nNew] = nOldPos;
        t.length[nNew] = (uint16_t)(nOldLength + 1);
        t.prefix[nNew] = (uint16_t)nOld;
        if (bNew)
            t.suffix[nNew] = (BYTE)nOldFirst;

        const UINT nLength = bNew ? nOldLength + 1 : t.length[nCode];
        const UINT nPos = (UINT)(nBase + (int64_t)nDelivered);
        BYTE* const pDst = pOut + nDelivered;
        const UINT nRoom = nCount - nDelivered;
        UINT nFirst;
        if (LZW_UNLIKELY(nLength > nRoom)) {
            // The string does not fit: the rest waits in the stack.
            DeliverCode(nCode);
            nFirst = t.stack[nLength - 1];
            t.suffix[nNew] = (BYTE)nFirst;
            nDelivered += DrainStack(pDst, nRoom);
            nOld = nCode;
            nOldPos = nPos;
            nOldLength = nLength;
            nOldFirst = nFirst;
            return finish(LZW_READ_STRING);
        }
        if (nCode < 256) {
            *pDst = (BYTE)nCode;
        } else {
            // Fast path: the string was delivered before in this call, so
            // copy those bytes instead of walking the chain; they are the
            // same bytes, as a code always stands for the same string in a
            // run. A new code's string is the previous string (just before
            // pDst) and its first byte.
            const UINT nCopy = bNew ? nOldLength : nLength;
            const int64_t nSrc = (int64_t)t.pos[nCode] - nBase;
            if (LZW_LIKELY(nSrc >= 0 && nSrc + (int64_t)nCopy <= (int64_t)nDelivered)) {
                const BYTE* const pSrc = pOut + nSrc;
                if (nRoom - nLength >= 16)
                    CopyAhead(pDst, pSrc, nCopy);
                else
                    std::memcpy(pDst, pSrc, nCopy);
                if (bNew)
                    pDst[nCopy] = (BYTE)nOldFirst;
            } else {
                UnwindCode(nCode, pDst + nLength - 1);
            }
            // Copy from the latest delivery next time: it is the likeliest
            // to be in the caller's buffer.
            t.pos[nCode] = nPos;
        }
        nFirst = *pDst;
        t.suffix[nNew] = (BYTE)nFirst;
        nDelivered += nLength;
        nOld = nCode;
        nOldPos = nPos;
        nOldLength = nLength;
        nOldFirst = nFirst;
        if (nDelivered == nCount)
            return finish(nState);
    }
}
