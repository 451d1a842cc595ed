// CLzwFile: the LZW codec ("**++LZW "). Codes of 9 to 15 bits; the encoder
// announces every change of width with a widen code and starts over with a
// reset code once code 32767 has been given out.
#pragma once

#include "codec/CompressedFile.h"

#include <memory>

constexpr UINT LZW_CODE_END = 256;
constexpr UINT LZW_CODE_WIDEN = 257;
constexpr UINT LZW_CODE_RESET = 258;
constexpr UINT LZW_FIRST_CODE = 259;
constexpr UINT LZW_MAX_CODE = 32767;
constexpr UINT LZW_TABLE_SIZE = 35023;
constexpr UINT LZW_MIN_BITS = 9;
constexpr UINT LZW_MAX_BITS = 15;

enum { LZW_READ_FRESH = 0, LZW_READ_FIRST = 1, LZW_READ_STRING = 2, LZW_READ_ENDED = 3 };

class CLzwFile : public CCompressedFile {
public:
    explicit CLzwFile(int nInitialType = COMPRESS_LZW);
    ~CLzwFile() override;

    // FALSE also when the dictionary cannot be allocated.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Expands up to nCount bytes; fewer only at the end code, or where the
    // stream breaks the rules of a valid stream (the call then returns what
    // it delivered and every later call returns 0).
    UINT Read(void* pBuffer, UINT nCount) override;
    // Compresses; any split of the data into calls gives the same payload.
    void WriteData(const BYTE* pData, UINT nCount) override;
    // Ends the stream (last string, end code), closes and patches the header.
    void Close() override;

private:
    BOOL AllocDictionary(bool bEncoder);
    void FreeDictionary();
    void ResetDictionary();
    void InsertChild(UINT nParent, UINT c, UINT nCode);
    void UnwindCode(UINT nCode, BYTE* pLast);
    void DeliverCode(UINT nCode);
    UINT DrainStack(BYTE* pOut, UINT nRoom);

    // Encoder. The dictionary is a trie kept in three tables; which table
    // holds a string does not change which code it gets, so the payload is
    // the one the described hash table gives.
    //  - m_pRootChild: the code of each two-byte string, by its two bytes
    //    (0 = not in the dictionary);
    //  - m_pNode: per code, its first child (code, byte and flags, 0 for a
    //    string without children);
    //  - the hash map (m_pHashKey, m_pHashCode): every further child of a
    //    string that has more than one.
    static constexpr UINT LZW_HASH_BITS = 16;
    static constexpr UINT LZW_HASH_SIZE = 1u << LZW_HASH_BITS;
    std::unique_ptr<uint16_t[]> m_pRootChild;
    std::unique_ptr<uint32_t[]> m_pNode;
    std::unique_ptr<uint32_t[]> m_pHashKey; // (prefix << 8 | byte) + 1; 0 = free
    std::unique_ptr<uint16_t[]> m_pHashCode;

    // Decoder: entry c describes code c. m_pEntry packs where the string was
    // last delivered (its place in the run's output), its length and its
    // first byte; prefix and last byte give the chain for strings no longer
    // in the caller's buffer.
    std::unique_ptr<uint64_t[]> m_pEntry;
    std::unique_ptr<uint16_t[]> m_pPrefix;
    std::unique_ptr<BYTE[]> m_pSuffix;
    std::unique_ptr<BYTE[]> m_pDecodeStack; // a string, last byte first

    BOOL m_bDictAllocated = FALSE;
    bool m_bEncoder = false;
    UINT m_nNextCode = 0;
    UINT m_nCodeBits = 0;
    UINT m_nWidenAt = 0;
    BOOL m_bStarted = FALSE;
    int m_nCharacter = 0;
    UINT m_nStringCode = 0;
    UINT m_nOldCode = 0;
    UINT m_nStackCount = 0;
    UINT m_nReadState = LZW_READ_FRESH;
    UINT m_nRunPos = 0; // decoder: bytes of the current run delivered so far
    UINT m_nOldPos = 0; // decoder: where in the run the last string began
};
