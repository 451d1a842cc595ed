#include "codec/CompressedFile.h"

#include "codec/CompressedFileFactory.h"

#include <algorithm>
#include <cstring>
#include <new>

const char g_szCompressionMagic[3][COMPRESS_MAGIC_SIZE + 1] = {"**++HUFF", "**++LZSS", "**++LZW "};

const WCHAR* const g_szCompressionName[4] = {
    TZTEXT("No Compression            "),
    TZTEXT("Huffman Compression       "),
    TZTEXT("LZSS Compression          "),
    TZTEXT("LZW Compression           "),
};

std::atomic<COMPRESS_PROGRESS_PROC> ProgressProc {nullptr};

static void StoreLittleEndian32(BYTE* p, UINT n)
{
    p[0] = (BYTE)n;
    p[1] = (BYTE)(n >> 8);
    p[2] = (BYTE)(n >> 16);
    p[3] = (BYTE)(n >> 24);
}

static UINT LoadLittleEndian32(const BYTE* p)
{
    return (UINT)p[0] | ((UINT)p[1] << 8) | ((UINT)p[2] << 16) | ((UINT)p[3] << 24);
}

CCompressedFile::CCompressedFile(int nInitialType) : m_nCompressionType(nInitialType) {}

CCompressedFile::~CCompressedFile()
{
    if (m_bOpen) {
        try {
            CCompressedFile::Close();
        } catch (...) {
            // A destructor cannot report; the file is closed either way.
        }
    }
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
}

BOOL CCompressedFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    delete[] m_pBuffer;
    m_pBuffer = new (std::nothrow) BYTE[COMPRESS_BUFFER_SIZE];
    if (!m_pBuffer)
        return FALSE;
    if (nOpenFlags != CFile::modeRead && nOpenFlags != CFile::modeWrite &&
        nOpenFlags != (CFile::modeCreate | CFile::modeWrite)) {
        delete[] m_pBuffer;
        m_pBuffer = nullptr;
        return FALSE;
    }
    // The header patch reopens the file by this copy: a path that does not
    // fit is refused rather than cut into the name of another file.
    if (!IsMemory() && TzStrLen(pszFileName) >= COMPRESS_MAX_PATH) {
        if (pError)
            *pError = CFileException(CFileException::badPath, 0, nullptr);
        return FALSE;
    }
    if (nOpenFlags != (CFile::modeCreate | CFile::modeWrite)) {
        if (m_nMemMode == MEM_READ)
            m_nCompressionType = DetectCompressionTypeOfData(m_pMemData, m_nMemSize);
        else if (m_nMemMode == MEM_WRITE)
            m_nCompressionType = DetectCompressionTypeOfData(m_pMemSink->data(), m_pMemSink->size());
        else
            m_nCompressionType = DetectCompressionType(pszFileName);
    }

    TzStrCopy(m_szFileName, COMPRESS_MAX_PATH, IsMemory() ? TZTEXT("") : pszFileName);
    m_nPayloadSize = m_nUncompressedSize = 0;
    m_nTransferred = m_nBufCount = m_nBufOffset = m_nFileLength = 0;
    m_nHeaderPos = COMPRESS_MAGIC_SIZE;
    m_nOpenFlags = nOpenFlags;

    if (!OpenRaw(pszFileName, nOpenFlags, pError))
        return FALSE;
    ULONGLONG nLength = RawLength();
    // Sizes are 32-bit in the format; a longer file is read up to 4 GiB.
    m_nFileLength = nLength > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT)nLength;

    BYTE header[COMPRESS_HEADER_SIZE] = {};
    if (nOpenFlags == CFile::modeWrite) {
        ULONGLONG nEnd = RawSeek(0, CFile::end);
        m_nTransferred = m_nHeaderPos = (UINT)nEnd;
        RawWrite(header, 8);
        m_nTransferred += 8;
    } else if (nOpenFlags == (CFile::modeCreate | CFile::modeWrite)) {
        if (m_nCompressionType >= 0 && IsCompressedType(m_nCompressionType)) {
            std::memcpy(header, g_szCompressionMagic[m_nCompressionType], COMPRESS_MAGIC_SIZE);
            RawWrite(header, COMPRESS_HEADER_SIZE);
        }
    } else if (m_nCompressionType < 0) {
        m_nPayloadSize = m_nUncompressedSize = m_nFileLength;
    } else {
        // A file that ends inside the counters keeps 0 in each counter it
        // does not hold in full.
        RawSeek(COMPRESS_MAGIC_SIZE, CFile::begin);
        UINT nGot = RawRead(header, 8);
        if (nGot >= 4)
            m_nUncompressedSize = LoadLittleEndian32(header);
        if (nGot >= 8)
            m_nPayloadSize = LoadLittleEndian32(header + 4);
    }

    m_bOpen = TRUE;
    if (nOpenFlags != CFile::modeRead)
        m_bWrite = TRUE;
    else
        m_bRead = TRUE;
    m_nBitRack = 0;
    m_nBitCount = 0;
    m_nPastEndBytes = 0;
    m_bFastWrite = m_bWrite && m_nCompressionType != COMPRESS_NONE;
    m_bFastRead = m_bRead;
    return TRUE;
}

UINT CCompressedFile::Read(void*, UINT)
{
    return 0;
}

void CCompressedFile::WriteData(const BYTE*, UINT) {}

void CCompressedFile::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = FALSE;
    m_bFastWrite = m_bFastRead = false;
    BYTE* pBuffer = m_pBuffer;
    m_pBuffer = nullptr;
    UINT nPending = m_nBufCount;
    m_nBufCount = 0;
    try {
        if (pBuffer && nPending > 0 && m_nOpenFlags != CFile::modeRead)
            RawWrite(pBuffer, nPending);
    } catch (...) {
        delete[] pBuffer;
        try {
            CloseRaw();
        } catch (...) {
        }
        throw;
    }
    delete[] pBuffer;
    CloseRaw();
}

void CCompressedFile::PatchHeader()
{
    BYTE counters[8];
    StoreLittleEndian32(counters, m_nUncompressedSize);
    StoreLittleEndian32(counters + 4, m_nPayloadSize);
    if (IsMemory()) {
        // Open wrote the counters there; a sink cut short since then (or
        // one never written) fails as a vanished file does.
        if (m_nMemMode != MEM_WRITE || m_pMemSink->size() < (size_t)m_nHeaderPos + sizeof counters)
            throw CFileException(CFileException::endOfFile, 0, nullptr);
        std::memcpy(m_pMemSink->data() + m_nHeaderPos, counters, sizeof counters);
        return;
    }
    CFile file;
    CFileException error;
    if (!file.Open(m_szFileName, CFile::modeWrite, &error))
        throw error;
    file.Seek(m_nHeaderPos, CFile::begin);
    file.Write(counters, sizeof counters);
    file.Close();
}

UINT CCompressedFile::ReadBytes(BYTE* pBuffer, UINT nCount)
{
    if (!m_bOpen || !m_bRead)
        return 0;
    if (!m_pBuffer)
        return RawRead(pBuffer, nCount);
    UINT nDelivered = 0;
    while (nDelivered < nCount) {
        if (m_nBufCount == 0) {
            UINT nWanted = m_nTransferred < m_nFileLength
                               ? std::min<UINT>(COMPRESS_BUFFER_SIZE, m_nFileLength - m_nTransferred)
                               : 0;
            // Fast path: when the caller takes the whole refill, read it
            // straight into the caller's buffer. The same raw reads, and the
            // counters end as after copying the refill out of m_pBuffer.
            if (nWanted > 0 && nCount - nDelivered >= nWanted) {
                UINT nGot = RawRead(pBuffer + nDelivered, nWanted);
                m_nTransferred += nGot;
                m_nBufOffset = nGot;
                m_nBufCount = 0;
                if (nGot == 0)
                    return nDelivered;
                nDelivered += nGot;
                continue;
            }
            UINT nGot = nWanted ? RawRead(m_pBuffer, nWanted) : 0;
            m_nTransferred += nGot;
            m_nBufOffset = 0;
            m_nBufCount = nGot;
            if (nGot == 0)
                return nDelivered;
        }
        UINT nTake = std::min(m_nBufCount, nCount - nDelivered);
        std::memcpy(pBuffer + nDelivered, m_pBuffer + m_nBufOffset, nTake);
        m_nBufOffset += nTake;
        m_nBufCount -= nTake;
        nDelivered += nTake;
    }
    return nCount;
}

void CCompressedFile::WriteBytes(const BYTE* pData, UINT nCount, BOOL bProgress)
{
    if (!m_bOpen || !m_bWrite)
        return;
    if (!m_pBuffer) {
        RawWrite(pData, nCount);
        return;
    }
    if (m_nCompressionType == COMPRESS_NONE) {
        m_nPayloadSize += nCount;
        m_nUncompressedSize += nCount;
    }
    // A full buffer goes out only when a further byte arrives for it.
    UINT nDone = 0;
    while (nDone < nCount) {
        if (m_nBufCount >= COMPRESS_BUFFER_SIZE) {
            RawWrite(m_pBuffer, COMPRESS_BUFFER_SIZE);
            m_nTransferred += COMPRESS_BUFFER_SIZE;
            if (bProgress && m_nTransferred % COMPRESS_PROGRESS_STEP == 0)
                ReportProgress(m_nTransferred);
            m_nBufCount = m_nBufOffset = 0;
        }
        // Fast path: into an empty buffer, a full buffer's worth with more
        // bytes after it would be copied in and written out whole as the next
        // byte arrives: write it straight from the caller's data instead. The
        // same raw writes, progress calls and counters.
        if (m_nBufCount == 0 && nCount - nDone > COMPRESS_BUFFER_SIZE) {
            RawWrite(pData + nDone, COMPRESS_BUFFER_SIZE);
            m_nTransferred += COMPRESS_BUFFER_SIZE;
            if (bProgress && m_nTransferred % COMPRESS_PROGRESS_STEP == 0)
                ReportProgress(m_nTransferred);
            nDone += COMPRESS_BUFFER_SIZE;
            continue;
        }
        UINT nTake = std::min(COMPRESS_BUFFER_SIZE - m_nBufCount, nCount - nDone);
        std::memcpy(m_pBuffer + m_nBufOffset, pData + nDone, nTake);
        m_nBufOffset += nTake;
        m_nBufCount += nTake;
        nDone += nTake;
    }
}

void CCompressedFile::FlushBits()
{
    if (m_nBitCount > 0) {
        WriteByte((BYTE)(m_nBitRack << (8 - m_nBitCount)));
        m_nBitRack = 0;
        m_nBitCount = 0;
    }
}

void CCompressedFile::RefillBits()
{
    // Fetch whole bytes until more than 56 bits are held; every caller asks
    // for at most 32.
    while (m_nBitCount <= 56) {
        int c = ReadByte();
        m_nBitRack = (m_nBitRack << 8) | (uint64_t)(c < 0 ? 0xFF : c);
        m_nBitCount += 8;
    }
}

int DetectCompressionTypeOfData(const BYTE* pData, size_t nSize)
{
    if (!pData || nSize < COMPRESS_MAGIC_SIZE)
        return COMPRESS_NONE;
    for (int nType = COMPRESS_HUFFMAN; nType <= COMPRESS_LZW; ++nType)
        if (std::memcmp(pData, g_szCompressionMagic[nType], COMPRESS_MAGIC_SIZE) == 0)
            return nType;
    return COMPRESS_NONE;
}

BOOL CCompressedFile::AttachMemory(const BYTE* pData, size_t nSize)
{
    if (m_bOpen)
        return FALSE;
    m_nMemMode = MEM_READ;
    m_pMemData = pData;
    m_nMemSize = pData ? nSize : 0;
    m_pMemSink = nullptr;
    m_nMemPos = 0;
    return TRUE;
}

BOOL CCompressedFile::AttachMemory(std::vector<BYTE>* pSink)
{
    if (m_bOpen || !pSink)
        return FALSE;
    m_nMemMode = MEM_WRITE;
    m_pMemData = nullptr;
    m_nMemSize = 0;
    m_pMemSink = pSink;
    m_nMemPos = 0;
    return TRUE;
}

BOOL CCompressedFile::DetachMemory()
{
    if (m_bOpen)
        return FALSE;
    m_nMemMode = MEM_NONE;
    m_pMemData = nullptr;
    m_nMemSize = 0;
    m_pMemSink = nullptr;
    m_nMemPos = 0;
    return TRUE;
}

BOOL CCompressedFile::OpenRaw(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (!IsMemory())
        return CFile::Open(pszFileName, nOpenFlags, pError);
    // Memory attached for reading is never written, nor a sink read.
    if ((nOpenFlags == CFile::modeRead) != (m_nMemMode == MEM_READ)) {
        if (pError)
            *pError = CFileException(CFileException::accessDenied, 0, nullptr);
        return FALSE;
    }
    if (nOpenFlags == (CFile::modeCreate | CFile::modeWrite))
        m_pMemSink->clear();
    m_nMemPos = 0;
    return TRUE;
}

UINT CCompressedFile::RawRead(void* pBuffer, UINT nCount)
{
    if (!IsMemory())
        return CFile::Read(pBuffer, nCount);
    const BYTE* pData = m_nMemMode == MEM_READ ? m_pMemData : m_pMemSink->data();
    size_t nSize = RawLength();
    size_t nGot = m_nMemPos < nSize ? std::min<size_t>(nCount, nSize - m_nMemPos) : 0;
    if (nGot > 0)
        std::memcpy(pBuffer, pData + m_nMemPos, nGot);
    m_nMemPos += nGot;
    return (UINT)nGot;
}

void CCompressedFile::RawWrite(const void* pData, UINT nCount)
{
    if (!IsMemory()) {
        CFile::Write(pData, nCount);
        return;
    }
    if (m_nMemMode != MEM_WRITE)
        throw CFileException(CFileException::accessDenied, 0, nullptr);
    if (nCount == 0)
        return;
    // Runs out of memory with std::bad_alloc, as a file runs out of disk.
    size_t nEnd = m_nMemPos + nCount;
    if (nEnd > m_pMemSink->size())
        m_pMemSink->resize(nEnd);
    std::memcpy(m_pMemSink->data() + m_nMemPos, pData, nCount);
    m_nMemPos = nEnd;
}

ULONGLONG CCompressedFile::RawSeek(LONGLONG lOffset, UINT nFrom)
{
    if (!IsMemory())
        return CFile::Seek(lOffset, nFrom);
    LONGLONG lBase = nFrom == CFile::end ? (LONGLONG)RawLength() : nFrom == CFile::current ? (LONGLONG)m_nMemPos : 0;
    if (lBase + lOffset < 0)
        throw CFileException(CFileException::genericException, 0, nullptr);
    m_nMemPos = (size_t)(lBase + lOffset);
    return m_nMemPos;
}

ULONGLONG CCompressedFile::RawLength() const
{
    if (!IsMemory())
        return CFile::GetLength();
    return m_nMemMode == MEM_READ ? m_nMemSize : m_pMemSink->size();
}

void CCompressedFile::CloseRaw()
{
    // Memory stays attached: the header patch after Close still writes to it.
    if (!IsMemory())
        CFile::Close();
}

CBitWriter CBitWriter::PutSlow(CBitWriter w, UINT nCode, int nCount)
{
    w.End();
    w.m_pFile->OutputBits(nCode, nCount);
    w.Load(*w.m_pFile);
    return w;
}

CBitReader CBitReader::RefillSlow(CBitReader r)
{
    r.End();
    r.m_pFile->RefillBits();
    r.Load(*r.m_pFile);
    return r;
}
