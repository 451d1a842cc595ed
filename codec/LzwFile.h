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
    CLzwFile();
    ~CLzwFile() override;

    // FALSE also when the dictionary cannot be allocated.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Expands up to nCount bytes; fewer only at the end code, or where the
    // stream breaks the rules of a valid stream (the call then returns what
    // it delivered and every later call returns 0).
    UINT Read(void* pBuffer, UINT nCount) override;
    // Compresses; any split of the data into calls gives the same payload.
    void WriteData(const BYTE* pData, UINT nCount) override;
    // Reading: the width of the code the decoder reads next.
    UINT NextCodeBits() const { return m_nReadState == LZW_READ_FRESH ? LZW_MIN_BITS : m_nCodeBits; }

protected:
    // The last string and the end code.
    BOOL EndStream() override;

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
    // that of the format's open-addressing table of 35023 slots (the model
    // in tests/codec/LzwReferenceTest.cpp). Decoder: per code, where its
    // string was last delivered, and its chain of prefixes. Each
    // direction's tables are one block (one base address for the loops).
    struct CEncoderTables;
    struct CDecoderTables;
    std::unique_ptr<CEncoderTables> m_pEncoder;
    std::unique_ptr<CDecoderTables> m_pDecoder;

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
