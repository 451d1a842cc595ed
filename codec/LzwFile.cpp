#include "codec/LzwFile.h"

#include "codec/BitWriter.h"
#include "codec/Compiler.h"

#include <cstring>
#include <new>

namespace {

// Node records: the first child's code and byte, and two flags.
constexpr uint32_t LZW_NODE_ONE = 1u << 24;  // has a first child
constexpr uint32_t LZW_NODE_MANY = 1u << 25; // has further children, in the hash map

inline UINT HashSlot(uint32_t nKey, UINT nBits)
{
    return (nKey * 0x9E3779B1u) >> (32 - nBits);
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
    m_bDictAllocated = m_decoder.Alloc();
    return m_bDictAllocated;
}

void CLzwFile::FreeDictionary()
{
    m_pEncoder.reset();
    m_decoder.Free();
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
    m_nStringCode = 0;
    m_decoder.Restart();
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
            COMPRESS_PREFETCH(&t.node[t.root[(c << 8) | pData[i + (i + 1 < nCount)]]]);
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
        if (COMPRESS_UNLIKELY((int)i % (int)COMPRESS_PROGRESS_STEP == 0))
            ReportProgress(i);
        out.Put(nString, (int)nBits);
        nString = c;
        if (COMPRESS_UNLIKELY(nNext > LZW_MAX_CODE)) {
            out.Put(LZW_CODE_RESET, (int)nBits);
            ResetDictionary();
            nNext = m_nNextCode;
            nBits = m_nCodeBits;
            nWidenAt = m_nWidenAt;
        } else if (COMPRESS_UNLIKELY(nNext > nWidenAt)) {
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

UINT CLzwFile::Read(void* pBuffer, UINT nCount)
{
    if (!m_bDictAllocated || m_bEncoder)
        return 0;
    return m_decoder.Read(*this, static_cast<BYTE*>(pBuffer), nCount);
}
