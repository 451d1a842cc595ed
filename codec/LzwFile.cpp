#include "codec/LzwFile.h"

#include <cstring>
#include <new>

CLzwFile::CLzwFile(int nInitialType) : CCompressedFile(nInitialType) {}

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
        m_pHashKey.reset(new (std::nothrow) uint32_t[LZW_HASH_SIZE]);
        m_pHashCode.reset(new (std::nothrow) uint16_t[LZW_HASH_SIZE]);
        m_bDictAllocated = m_pHashKey && m_pHashCode;
        return m_bDictAllocated;
    }
    m_pPrefix.reset(new (std::nothrow) uint16_t[LZW_TABLE_SIZE]());
    m_pSuffix.reset(new (std::nothrow) BYTE[LZW_TABLE_SIZE]());
    m_pLength.reset(new (std::nothrow) uint16_t[LZW_TABLE_SIZE]());
    m_pFirst.reset(new (std::nothrow) BYTE[LZW_TABLE_SIZE]());
    m_pDecodeStack.reset(new (std::nothrow) BYTE[LZW_TABLE_SIZE]());
    m_bDictAllocated = m_pPrefix && m_pSuffix && m_pLength && m_pFirst && m_pDecodeStack;
    if (m_bDictAllocated)
        for (UINT c = 0; c < 256; ++c) {
            m_pLength[c] = 1;
            m_pFirst[c] = (BYTE)c;
        }
    return m_bDictAllocated;
}

void CLzwFile::FreeDictionary()
{
    m_pHashKey.reset();
    m_pHashCode.reset();
    m_pPrefix.reset();
    m_pSuffix.reset();
    m_pLength.reset();
    m_pFirst.reset();
    m_pDecodeStack.reset();
    m_bDictAllocated = FALSE;
}

void CLzwFile::ResetDictionary()
{
    if (m_bEncoder)
        std::memset(m_pHashKey.get(), 0, LZW_HASH_SIZE * sizeof(uint32_t));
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
    if (!AllocDictionary(nOpenFlags != CFile::modeRead))
        return FALSE;
    ResetDictionary();
    return CCompressedFile::Open(pszFileName, nOpenFlags, pError);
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
    uint32_t* const pKeys = m_pHashKey.get();
    uint16_t* const pCodes = m_pHashCode.get();
    UINT nString = m_nStringCode;
    for (; i < nCount; ++i) {
        const UINT c = pData[i];
        const uint32_t nKey = ((nString << 8) | c) + 1;
        UINT nSlot = (nKey * 0x9E3779B1u) >> (32 - LZW_HASH_BITS);
        while (pKeys[nSlot] != 0 && pKeys[nSlot] != nKey)
            nSlot = (nSlot + 1) & (LZW_HASH_SIZE - 1);
        if (pKeys[nSlot] == nKey) {
            nString = pCodes[nSlot];
            continue;
        }
        pKeys[nSlot] = nKey;
        pCodes[nSlot] = (uint16_t)m_nNextCode++;
        OutputBits(nString, (int)m_nCodeBits, (int)i, TRUE);
        nString = c;
        if (m_nNextCode > LZW_MAX_CODE) {
            OutputBits(LZW_CODE_RESET, (int)m_nCodeBits);
            ResetDictionary();
        } else if (m_nNextCode > m_nWidenAt) {
            OutputBits(LZW_CODE_WIDEN, (int)m_nCodeBits);
            ++m_nCodeBits;
            m_nWidenAt = m_nWidenAt * 2 + 1;
        }
    }
    m_nStringCode = nString;
}

void CLzwFile::Close()
{
    if (m_bOpen && IsWriting()) {
        OutputBits(m_nStringCode, (int)m_nCodeBits);
        OutputBits(LZW_CODE_END, (int)m_nCodeBits);
    }
    bool bWasOpen = m_bOpen != FALSE;
    CCompressedFile::Close();
    if (bWasOpen && NeedsHeaderPatch())
        PatchHeader();
}

// Places the string of a defined code in the decode stack, last byte first.
void CLzwFile::DeliverCode(UINT nCode)
{
    UINT nLength = m_pLength[nCode];
    BYTE* pStack = m_pDecodeStack.get();
    UINT n = 0;
    while (nCode > 255) {
        pStack[n++] = m_pSuffix[nCode];
        nCode = m_pPrefix[nCode];
    }
    pStack[n] = (BYTE)nCode;
    m_nStackCount = nLength;
}

UINT CLzwFile::DrainStack(BYTE* pOut, UINT nRoom)
{
    UINT n = 0;
    while (m_nStackCount > 0 && n < nRoom)
        pOut[n++] = m_pDecodeStack[--m_nStackCount];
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
        if (nDelivered == nCount)
            return nDelivered;
    }

    for (;;) {
        if (m_nReadState == LZW_READ_FRESH) {
            // Start of a run: an empty dictionary and a single byte.
            ResetDictionary();
            m_nOldCode = InputBits((int)m_nCodeBits);
            if (m_nOldCode > 255) {
                // The end code, or a stream that breaks the rules.
                m_nReadState = LZW_READ_ENDED;
                return nDelivered;
            }
            m_nCharacter = (int)m_nOldCode;
            pOut[nDelivered++] = (BYTE)m_nOldCode;
            m_nReadState = LZW_READ_STRING;
            if (nDelivered == nCount)
                return nDelivered;
        }

        UINT nCode = InputBits((int)m_nCodeBits);
        if (nCode == LZW_CODE_END) {
            m_nReadState = LZW_READ_ENDED;
            return nDelivered;
        }
        if (nCode == LZW_CODE_RESET) {
            m_nReadState = LZW_READ_FRESH;
            continue;
        }
        if (nCode == LZW_CODE_WIDEN) {
            if (m_nCodeBits >= LZW_MAX_BITS) {
                m_nReadState = LZW_READ_ENDED;
                return nDelivered;
            }
            ++m_nCodeBits;
            continue;
        }
        // A valid stream names only defined codes and the one the encoder
        // has just given out; the table and every chain stay in range
        // because each entry's prefix is a lower code.
        if (nCode > m_nNextCode || m_nNextCode >= LZW_TABLE_SIZE) {
            m_nReadState = LZW_READ_ENDED;
            return nDelivered;
        }
        // The entry for the previous string ends with this string's first
        // byte. For the code not yet defined that byte is the previous
        // string's first, so defining the entry first makes it decodable.
        const BYTE nFirst = nCode == m_nNextCode ? (BYTE)m_nCharacter : m_pFirst[nCode];
        m_pPrefix[m_nNextCode] = (uint16_t)m_nOldCode;
        m_pSuffix[m_nNextCode] = nFirst;
        m_pLength[m_nNextCode] = (uint16_t)(m_pLength[m_nOldCode] + 1);
        m_pFirst[m_nNextCode] = m_pFirst[m_nOldCode];
        ++m_nNextCode;
        m_nOldCode = nCode;
        m_nCharacter = nFirst;

        UINT nLength = m_pLength[nCode];
        if (nLength <= nCount - nDelivered) {
            // The whole string fits: write it in place, from its last byte.
            BYTE* p = pOut + nDelivered + nLength - 1;
            UINT c = nCode;
            while (c > 255) {
                *p-- = m_pSuffix[c];
                c = m_pPrefix[c];
            }
            *p = (BYTE)c;
            nDelivered += nLength;
            if (nDelivered == nCount)
                return nDelivered;
        } else {
            DeliverCode(nCode);
            nDelivered += DrainStack(pOut + nDelivered, nCount - nDelivered);
            return nDelivered;
        }
    }
}
