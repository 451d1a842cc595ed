// CLzwFile: the LZW codec ("**++LZW "). Codes of 9 to 15 bits; the encoder
// announces every change of width with a widen code and starts over with a
// reset code once code 32767 has been given out.
#pragma once

#include "codec/CompressedFile.h"
#include "codec/LzwCodes.h"
#include "codec/LzwDecoder.h"

#include <memory>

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
    UINT NextCodeBits() const { return m_decoder.NextCodeBits(); }

protected:
    // The last string and the end code.
    BOOL EndStream() override;

private:
    BOOL AllocDictionary(bool bEncoder);
    void FreeDictionary();
    void ResetDictionary();
    void InsertChild(UINT nParent, UINT c, UINT nCode);

    // Encoder. The dictionary is a trie kept in three tables; which table
    // holds a string does not change which code it gets, so the payload is
    // that of the format's open-addressing table of 35023 slots (the model
    // in tests/codec/LzwReferenceTest.cpp), one block (one base address
    // for the loop).
    struct CEncoderTables;
    std::unique_ptr<CEncoderTables> m_pEncoder;
    CLzwDecoder m_decoder;

    BOOL m_bDictAllocated = FALSE;
    bool m_bEncoder = false;
    UINT m_nNextCode = 0;
    UINT m_nCodeBits = 0;
    UINT m_nWidenAt = 0;
    BOOL m_bStarted = FALSE;
    UINT m_nStringCode = 0;
};
