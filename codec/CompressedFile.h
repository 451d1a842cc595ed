// CCompressedFile: what all codecs share. The container header, the buffered
// byte channel over a 32000-byte buffer, and the bit channel the codecs code
// with (bits packed most significant first).
#pragma once

#include "codec/CompressionTypes.h"
#include "platform/File.h"

#include <vector>

class CCompressedFile : public CFile {
public:
    explicit CCompressedFile(int nInitialType);
    ~CCompressedFile() override;

    // Accepts modeRead, modeWrite (append a header-less part to an existing
    // file) and modeCreate | modeWrite. Reading and appending take the type
    // from the file's own magic; creating writes the object's type's header.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Expands up to nCount bytes; the base class has nothing to expand.
    UINT Read(void* pBuffer, UINT nCount) override;
    // Compresses nCount bytes; the base class does nothing.
    virtual void WriteData(const BYTE* pData, UINT nCount);
    // Writes out the byte buffer, releases it and closes the file. The bit
    // rack is not written.
    void Close() override;

    // Memory mode. While memory is attached, Open, Close, the byte channel's
    // transfers and the header patch work on it instead of a file, and the
    // path given to Open is ignored. Reading takes the nSize bytes at pData,
    // which stay the caller's until Close; writing creates (emptying it) or
    // appends to *pSink, which must outlive the object or its Close.
    // FALSE while the object is open.
    BOOL AttachMemory(const BYTE* pData, size_t nSize);
    BOOL AttachMemory(std::vector<BYTE>* pSink);
    // Back to files. FALSE while the object is open.
    BOOL DetachMemory();
    bool IsMemory() const { return m_nMemMode != MEM_NONE; }

    // The counters of the container header: read from the file when reading,
    // counted while writing and patched into the header by Close.
    UINT m_nUncompressedSize = 0;
    UINT m_nPayloadSize = 0;
    int m_nCompressionType;

protected:
    UINT ReadBytes(BYTE* pBuffer, UINT nCount);
    void WriteBytes(const BYTE* pData, UINT nCount, BOOL bProgress);

    // Bit channel. Writing keeps the pending bits of the last byte in
    // m_nBitRack (m_nBitCount of them, right-aligned, fewer than 8); a byte
    // goes out as soon as it is complete. Reading keeps up to 64 bits
    // fetched ahead from the byte buffer; past the end of the file every bit
    // reads as 1, as if the file went on with FF bytes.
    inline int ReadByte();
    inline void WriteByte(BYTE b);
    inline void OutputBit(int nBit);
    inline void OutputBits(UINT nCode, int nCount, int nProgressValue = 0, BOOL bProgress = FALSE);
    void FlushBits();
    inline int InputBit();
    inline UINT InputBits(int nCount);

    // Rewrites the two header counters in place, by reopening the file.
    // Raises CFileException when that fails, so a file with zeros in its
    // header never passes as written.
    void PatchHeader();
    // True when the header is to be patched at Close.
    bool IsWriting() const { return m_nOpenFlags != CFile::modeRead; }
    bool NeedsHeaderPatch() const
    {
        return m_nOpenFlags == (CFile::modeCreate | CFile::modeWrite) || m_nOpenFlags == CFile::modeWrite;
    }

    BYTE* m_pBuffer = nullptr;
    UINT m_nTransferred = 0;
    UINT m_nBufCount = 0;
    UINT m_nBufOffset = 0;
    UINT m_nFileLength = 0;
    BOOL m_bOpen = FALSE;
    BOOL m_bRead = FALSE;
    BOOL m_bWrite = FALSE;
    uint64_t m_nBitRack = 0;
    int m_nBitCount = 0;
    UINT m_nHeaderPos = COMPRESS_MAGIC_SIZE;
    WCHAR m_szFileName[COMPRESS_MAX_PATH] = {};
    UINT m_nOpenFlags = 0;

private:
    void RefillBits();
    // The bytes can go straight into the buffer: open for writing with a
    // buffer, and a type that does not count bytes in WriteBytes.
    bool m_bFastWrite = false;
    bool m_bFastRead = false;

    // The raw side of the byte channel: the attached memory, or the file.
    BOOL OpenRaw(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError);
    UINT RawRead(void* pBuffer, UINT nCount);
    void RawWrite(const void* pData, UINT nCount);
    ULONGLONG RawSeek(LONGLONG lOffset, UINT nFrom);
    ULONGLONG RawLength() const;
    void CloseRaw();

    enum { MEM_NONE, MEM_READ, MEM_WRITE } m_nMemMode = MEM_NONE;
    const BYTE* m_pMemData = nullptr;
    size_t m_nMemSize = 0;
    std::vector<BYTE>* m_pMemSink = nullptr;
    size_t m_nMemPos = 0;
};

// The type named by the first 8 of nSize bytes at pData, or COMPRESS_NONE
// when they hold no known magic or are fewer than 8.
int DetectCompressionTypeOfData(const BYTE* pData, size_t nSize);

inline int CCompressedFile::ReadByte()
{
    if (m_bFastRead && m_nBufCount > 0) {
        --m_nBufCount;
        return m_pBuffer[m_nBufOffset++];
    }
    BYTE b;
    return ReadBytes(&b, 1) ? b : -1;
}

inline void CCompressedFile::WriteByte(BYTE b)
{
    if (m_bFastWrite && m_nBufCount < COMPRESS_BUFFER_SIZE) {
        m_pBuffer[m_nBufOffset++] = b;
        ++m_nBufCount;
    } else {
        WriteBytes(&b, 1, TRUE);
    }
    ++m_nPayloadSize;
}

inline void CCompressedFile::OutputBits(UINT nCode, int nCount, int nProgressValue, BOOL bProgress)
{
    if (bProgress && nProgressValue % (int)COMPRESS_PROGRESS_STEP == 0)
        ReportProgress((UINT)nProgressValue);
    // At most 7 pending bits plus 32 new ones: fits the 64-bit rack.
    uint64_t nRack = (m_nBitRack << nCount) | (nCode & (uint32_t)(0xFFFFFFFFull >> (32 - nCount)));
    int nBits = m_nBitCount + nCount;
    while (nBits >= 8) {
        nBits -= 8;
        WriteByte((BYTE)(nRack >> nBits));
    }
    m_nBitRack = nRack & ((1u << nBits) - 1);
    m_nBitCount = nBits;
}

inline void CCompressedFile::OutputBit(int nBit)
{
    OutputBits(nBit ? 1u : 0u, 1);
}

inline UINT CCompressedFile::InputBits(int nCount)
{
    if (m_nBitCount < nCount)
        RefillBits();
    m_nBitCount -= nCount;
    return (UINT)(m_nBitRack >> m_nBitCount) & (UINT)(0xFFFFFFFFull >> (32 - nCount));
}

inline int CCompressedFile::InputBit()
{
    return (int)InputBits(1);
}
