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

    // TRUE once the decoder has used bits from beyond the end of the file,
    // which read as 1s: the file ends inside its stream (cut or damaged),
    // so what Read delivered is not all the file's data. A whole file never
    // gets there, as a reader stops at the header's size before the end
    // code's dropped bits. Checked after a Read.
    bool ReadPastEnd() const { return m_nPastEndBytes * 8 > (uint64_t)m_nBitCount; }
    // A container cut inside its header, or one whose header was never
    // patched (both counters still 0, as a writer that never closed leaves
    // it), names no size to go by: expanding it to nothing would pass a
    // damaged file for an empty one. nSourceBytes is the whole source's size.
    bool HeaderIsUnusable(uint64_t nSourceBytes) const
    {
        return IsCompressedType(m_nCompressionType) &&
               (nSourceBytes < COMPRESS_HEADER_SIZE || (m_nUncompressedSize == 0 && m_nPayloadSize == 0));
    }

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
    // Bytes ReadByte has found missing past the end of the file; the bit
    // reader stands 1 bits in for each.
    uint64_t m_nPastEndBytes = 0;
    UINT m_nHeaderPos = COMPRESS_MAGIC_SIZE;
    WCHAR m_szFileName[COMPRESS_MAX_PATH] = {};
    UINT m_nOpenFlags = 0;

private:
    friend class CBitWriter;
    friend class CBitReader;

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

// The bit channel for a codec's inner loop. The rack and the place in the
// byte buffer live in the helper instead of in the object, and whole bytes go
// into the buffer with one store. Near the end of the buffer, or when the
// object cannot take bytes straight into its buffer, each call goes to the
// object's own OutputBits / refill instead. Either way the bytes, the moments
// the buffer is written out and the progress calls are those of OutputBits
// and InputBits: the fast path only ever touches bytes that stay inside the
// buffer, where WriteByte and ReadByte would put or take them without writing
// out or refilling anything.
//
// A helper is a local of the loop: everything but the slow paths is inline,
// and those take and give back the helper by value, so the compiler can keep
// its fields in registers. Between the helper's construction and End the
// object's own channel must not be used; End hands the state back. Should a
// slow path raise, the object holds the state already and End is not needed.
class CBitWriter {
public:
    explicit CBitWriter(CCompressedFile& file) { Load(file); }

    // The low nCount bits of nCode (nCount 1 to 25), most significant first.
    inline void Put(UINT nCode, int nCount);
    inline void End();

private:
    inline void Load(CCompressedFile& file);
    static CBitWriter PutSlow(CBitWriter w, UINT nCode, int nCount);

    CCompressedFile* m_pFile;
    BYTE* m_p;      // next byte of the buffer
    BYTE* m_pLimit; // the fast path needs 8 bytes of room
    BYTE* m_pStart; // m_p when loaded, for the counters
    uint64_t m_nRack; // pending bits in the low m_nBits (fewer than 8)
    int m_nBits;
};

class CBitReader {
public:
    explicit CBitReader(CCompressedFile& file) { Load(file); }

    // The next nCount bits (1 to 32), the first read the most significant.
    inline UINT Get(int nCount);
    inline void End();

private:
    inline void Load(CCompressedFile& file);
    static CBitReader RefillSlow(CBitReader r);

    CCompressedFile* m_pFile;
    const BYTE* m_p;    // next unread byte of the buffer
    const BYTE* m_pEnd; // end of the buffered bytes
    const BYTE* m_pStart;
    uint64_t m_nRack; // valid bits in the low m_nBits
    int m_nBits;
};

inline void CBitWriter::Load(CCompressedFile& f)
{
    static BYTE s_none;
    m_pFile = &f;
    if (f.m_bFastWrite && f.m_pBuffer) {
        m_p = m_pStart = f.m_pBuffer + f.m_nBufCount;
        m_pLimit = f.m_pBuffer + COMPRESS_BUFFER_SIZE - 8;
    } else {
        m_p = m_pStart = m_pLimit = &s_none;
    }
    m_nRack = f.m_nBitRack;
    m_nBits = f.m_nBitCount;
}

inline void CBitWriter::End()
{
    CCompressedFile& f = *m_pFile;
    if (m_p != m_pStart) {
        const UINT nNew = (UINT)(m_p - m_pStart);
        f.m_nBufCount += nNew;
        f.m_nBufOffset += nNew;
        f.m_nPayloadSize += nNew;
        m_pStart = m_p;
    }
    f.m_nBitRack = m_nRack & ((1u << m_nBits) - 1);
    f.m_nBitCount = m_nBits;
}

inline void CBitWriter::Put(UINT nCode, int nCount)
{
    if (m_p < m_pLimit) {
        // Same bytes as OutputBits: the pending bits and the new code, whole
        // bytes out, fewer than 8 bits kept. All eight bytes stored lie in
        // the buffer; only the complete ones are counted, the rest are
        // overwritten by the next call.
        m_nRack = (m_nRack << nCount) | (nCode & ((1u << nCount) - 1));
        m_nBits += nCount;
        const uint64_t n = m_nRack << (64 - m_nBits);
        for (int i = 0; i < 8; ++i)
            m_p[i] = (BYTE)(n >> (56 - 8 * i));
        m_p += m_nBits >> 3;
        m_nBits &= 7;
    } else {
        *this = PutSlow(*this, nCode, nCount);
    }
}

inline void CBitReader::Load(CCompressedFile& f)
{
    static BYTE s_none;
    m_pFile = &f;
    if (f.m_bFastRead && f.m_pBuffer) {
        m_p = m_pStart = f.m_pBuffer + f.m_nBufOffset;
        m_pEnd = m_p + f.m_nBufCount;
    } else {
        m_p = m_pStart = m_pEnd = &s_none;
    }
    m_nRack = f.m_nBitRack;
    m_nBits = f.m_nBitCount;
}

inline void CBitReader::End()
{
    CCompressedFile& f = *m_pFile;
    if (m_p != m_pStart) {
        const UINT nTaken = (UINT)(m_p - m_pStart);
        f.m_nBufOffset += nTaken;
        f.m_nBufCount -= nTaken;
        m_pStart = m_p;
    }
    f.m_nBitRack = m_nRack;
    f.m_nBitCount = m_nBits;
}

inline UINT CBitReader::Get(int nCount)
{
    if (m_nBits < nCount) {
        if (m_pEnd - m_p >= 8) {
            // RefillBits takes whole bytes until more than 56 bits are held:
            // (64 - held) / 8 of them (4 to 8, as fewer than 32 are held).
            // They are all in the buffer, so take them in one load.
            const int nBytes = (64 - m_nBits) >> 3;
            uint64_t n = 0;
            for (int i = 0; i < 8; ++i)
                n = (n << 8) | m_p[i];
            m_nRack = nBytes == 8 ? n : (m_nRack << (8 * nBytes)) | (n >> (64 - 8 * nBytes));
            m_p += nBytes;
            m_nBits += 8 * nBytes;
        } else {
            *this = RefillSlow(*this);
        }
    }
    m_nBits -= nCount;
    return (UINT)(m_nRack >> m_nBits) & (UINT)(0xFFFFFFFFull >> (32 - nCount));
}

inline int CCompressedFile::ReadByte()
{
    if (m_bFastRead && m_nBufCount > 0) {
        --m_nBufCount;
        return m_pBuffer[m_nBufOffset++];
    }
    BYTE b;
    if (ReadBytes(&b, 1))
        return b;
    ++m_nPastEndBytes;
    return -1;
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
