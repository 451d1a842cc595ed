/*
 * Runs the life of a codec's file around the buffered byte channel. Open settles the raw channel,
 * the type and the header position, then starts the transfers; Close ends the codec's stream,
 * drains the buffer and fills in the counters. They go out as zeros first, so a created container
 * whose writer never reached Close is one HeaderIsUnusable rejects. Attached channels change only
 * while m_bOpen is FALSE.
 */
#include "codec/CompressedFile.h"

#include "codec/ContainerHeader.h"

CCompressedFile::CCompressedFile(int nInitialType) : m_nCompressionType(nInitialType), m_fileChannel(*this)
{
    m_pRaw = &m_fileChannel;
}

CCompressedFile::~CCompressedFile()
{
    if (m_bOpen) {
        try {
            // The derived codec is already destroyed, so its EndStream cannot run; without a
            // proper stream end the counters stay unpatched.
            CloseChannel(FALSE);
        } catch (...) {
            // A destructor cannot report; the file is closed either way.
        }
    }
}

BOOL CCompressedFile::Open(const WCHAR* pszFileName, UINT nOpenFlagsGiven, CFileException* pError)
{
    // How a file is created, and whether it may be removed while open, is
    // the file's business; the codec only sees the mode.
    const UINT nOpenFlags = nOpenFlagsGiven & ~(UINT)(CFile::modeNoReplace | CFile::shareDelete);
    // The stripped flags are accepted only together with creation: modeRead with shareDelete, for
    // one, is refused.
    if (nOpenFlags != nOpenFlagsGiven && nOpenFlags != (CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    if (!AllocBuffer())
        return FALSE;
    if (nOpenFlags != CFile::modeRead && nOpenFlags != CFile::modeWrite &&
        nOpenFlags != (CFile::modeCreate | CFile::modeWrite)) {
        FreeBuffer();
        return FALSE;
    }
    // An attached channel wins over attached memory, and memory over the file.
    m_pRaw = m_pAttached ? m_pAttached : IsMemory() ? static_cast<CRawChannel*>(&m_memoryChannel) : &m_fileChannel;
    if (nOpenFlags != (CFile::modeCreate | CFile::modeWrite))
        m_nCompressionType = m_pRaw->DetectType(pszFileName);

    m_nPayloadSize = m_nUncompressedSize = 0;
    m_nHeaderPos = COMPRESS_MAGIC_SIZE;
    m_nOpenFlags = nOpenFlags;

    if (!m_pRaw->Open(pszFileName, IsMemory() || m_pAttached ? nOpenFlags : nOpenFlagsGiven, pError))
        return FALSE;
    const ULONGLONG nLength = m_pRaw->GetLength();
    // Sizes are 32-bit in the format; a longer file is read up to 4 GiB.
    const UINT nFileLength = nLength > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT)nLength;
    UINT nTransferred = 0;

    BYTE header[COMPRESS_HEADER_SIZE] = {};
    if (nOpenFlags == CFile::modeWrite) {
        // An appended part gets counters but no magic: after 100 existing bytes they start at 100,
        // and the transfers count from 108.
        m_nHeaderPos = (UINT)m_pRaw->Seek(0, CFile::end);
        m_pRaw->Write(header + COMPRESS_MAGIC_SIZE, COMPRESS_HEADER_SIZE - COMPRESS_MAGIC_SIZE);
        nTransferred = m_nHeaderPos + (COMPRESS_HEADER_SIZE - COMPRESS_MAGIC_SIZE);
    } else if (nOpenFlags == (CFile::modeCreate | CFile::modeWrite)) {
        if (IsCompressedType(m_nCompressionType)) {
            CContainerHeader::Start(header, m_nCompressionType);
            m_pRaw->Write(header, COMPRESS_HEADER_SIZE);
        }
    } else if (!IsCompressedType(m_nCompressionType)) {
        m_nPayloadSize = m_nUncompressedSize = nFileLength;
    } else {
        m_pRaw->Seek(COMPRESS_MAGIC_SIZE, CFile::begin);
        const UINT nGot = m_pRaw->Read(header, COMPRESS_HEADER_SIZE - COMPRESS_MAGIC_SIZE);
        CContainerHeader::LoadCounters(header, nGot, m_nUncompressedSize, m_nPayloadSize);
    }

    // Set only once the header I/O is through, so an exception before this leaves the object
    // counting as closed.
    m_bOpen = TRUE;
    BeginTransfers(nOpenFlags != CFile::modeRead, m_nCompressionType == COMPRESS_NONE, nTransferred, nFileLength);
    return TRUE;
}

UINT CCompressedFile::Read(void*, UINT)
{
    return 0;
}

void CCompressedFile::WriteData(const BYTE*, UINT) {}

BOOL CCompressedFile::EndStream()
{
    return FALSE;
}

void CCompressedFile::Close()
{
    if (!m_bOpen)
        return;
    // EndStream runs while the buffer still exists, as it may add the last codes; readers skip it.
    CloseChannel(IsWriting() && EndStream());
}

void CCompressedFile::CloseChannel(BOOL bPatchHeader)
{
    // Cleared first, so after a failure neither a second Close nor the destructor tries again.
    m_bOpen = FALSE;
    try {
        EndTransfers();
        if (bPatchHeader)
            PatchHeader();
    } catch (...) {
        // A second failure while closing is swallowed, so the caller gets the first one.
        try {
            m_pRaw->Close();
        } catch (...) {
        }
        throw;
    }
    m_pRaw->Close();
}

void CCompressedFile::PatchHeader()
{
    BYTE counters[COMPRESS_HEADER_SIZE - COMPRESS_MAGIC_SIZE];
    CContainerHeader::StoreCounters(counters, m_nUncompressedSize, m_nPayloadSize);
    // The position is 8 in a created file, or the old end of the file for an appended part.
    m_pRaw->Rewrite(m_nHeaderPos, counters, sizeof counters);
}

BOOL CCompressedFile::AttachMemory(const BYTE* pData, size_t nSize)
{
    if (m_bOpen)
        return FALSE;
    m_memoryChannel.Attach(pData, nSize);
    return TRUE;
}

BOOL CCompressedFile::AttachMemory(std::vector<BYTE>* pSink)
{
    if (m_bOpen || !pSink)
        return FALSE;
    m_memoryChannel.Attach(pSink);
    return TRUE;
}

BOOL CCompressedFile::AttachChannel(CRawChannel* pChannel)
{
    if (m_bOpen)
        return FALSE;
    m_pAttached = pChannel;
    return TRUE;
}

BOOL CCompressedFile::DetachMemory()
{
    if (m_bOpen)
        return FALSE;
    m_memoryChannel.Detach();
    return TRUE;
}
