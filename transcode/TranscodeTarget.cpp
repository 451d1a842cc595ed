/*
 * A target is used in order: one Create call fixes the route, Write moves blocks along it and
 * Finish completes it. Where there is a writer, blocks pass through the codec into a file, a spool
 * or a vector; otherwise they go straight to the callback, vector or fixed buffer. m_nBytes
 * advances in Write just for the direct routes, so with a writer it stays 0 until Finish sets or
 * counts it.
 */
#include "transcode/TranscodeTarget.h"

#include "codec/CompressedFileFactory.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

void NullProgressProc(UINT) {}

// As the transcoder's blocks: any split gives the same payload.
constexpr UINT TARGET_SPOOL_BLOCK = 1u << 20;

} // namespace

CTranscodeTarget::~CTranscodeTarget()
{
    Abandon();
}

TranscodeFailure CTranscodeTarget::CreatePath(const WCHAR* pszTarget, int nType, long* plOsError)
{
    m_nType = nType;
    m_pWriter.reset(CreateCompressedFile(nullptr, NullProgressProc, nType));
    if (!m_pWriter)
        return TRANSCODE_NO_MEMORY;
    m_bFile = true;
    return m_destination.Create(pszTarget, *m_pWriter, plOsError);
}

TranscodeFailure CTranscodeTarget::CreateStream(STREAM_WRITE_PROC pfnWrite, void* pContext, int nType, long* plOsError,
                                                TzString* pstrPath)
{
    *plOsError = 0;
    m_nType = nType;
    m_pfnWrite = pfnWrite;
    m_pContext = pContext;
    // Without a writer, Write hands each block to the callback and Finish has nothing left to do.
    if (nType == COMPRESS_NONE)
        return TRANSCODE_OK;
    m_pWriter.reset(CreateCompressedFile(nullptr, NullProgressProc, nType));
    if (!m_pWriter)
        return TRANSCODE_NO_MEMORY;
    CFileException error;
    // The spool may go while open: it goes with the process, however that ends.
    if (!m_spool.Create(&error) ||
        !m_pWriter->Open(m_spool.GetPath(), CFile::modeCreate | CFile::modeWrite | CFile::shareDelete, &error)) {
        *plOsError = error.m_lOsError;
        *pstrPath = CSpoolFile::Folder();
        return TRANSCODE_OPEN_TARGET;
    }
    return TRANSCODE_OK;
}

TranscodeFailure CTranscodeTarget::CreateMemory(std::vector<BYTE>* pSink, int nType)
{
    m_nType = nType;
    if (nType == COMPRESS_NONE) {
        m_pSink = pSink;
        m_pSink->clear();
        return TRANSCODE_OK;
    }
    m_pWriter.reset(CreateCompressedFile(nullptr, NullProgressProc, nType));
    if (!m_pWriter)
        return TRANSCODE_NO_MEMORY;
    // The sink is attached before Open, which gets no path and so has nothing else to write to.
    m_pWriter->AttachMemory(pSink);
    m_pMemory = pSink;
    // Memory opens for writing always; only the buffer can be missing.
    if (!m_pWriter->Open(nullptr, CFile::modeCreate | CFile::modeWrite))
        return TRANSCODE_NO_MEMORY;
    return TRANSCODE_OK;
}

void CTranscodeTarget::CreateBuffer(BYTE* pBuffer, size_t nCapacity)
{
    m_nType = COMPRESS_NONE;
    m_pBuffer = pBuffer;
    m_nCapacity = nCapacity;
}

// Does not advance m_nBytes, so asking again before a Write gives the same place. The subtraction
// cannot wrap, since Write moves m_nBytes on in a buffer only after this check: with capacity 100
// and 90 bytes written, 10 fit and 11 give null.
BYTE* CTranscodeTarget::Room(UINT nCount)
{
    if (m_pSink) {
        m_pSink->resize((size_t)m_nBytes + nCount);
        return m_pSink->data() + m_nBytes;
    }
    if (m_pBuffer && nCount <= m_nCapacity - m_nBytes)
        return m_pBuffer + m_nBytes;
    return nullptr;
}

void CTranscodeTarget::Write(const BYTE* pData, UINT nCount)
{
    if (m_pWriter) {
        m_pWriter->WriteData(pData, nCount);
        return;
    }
    if (m_pfnWrite) {
        m_pfnWrite(m_pContext, pData, nCount);
    } else if (m_pSink || m_pBuffer) {
        // Asking again sets the sink to the count really written: after Room(100), a Write of 60
        // shrinks it without moving the data, so pRoom still equals pData and no copy is made.
        BYTE* pRoom = Room(nCount);
        if (!pRoom)
            throw CFileException(CFileException::genericException, 0, nullptr);
        if (pRoom != pData)
            std::memmove(pRoom, pData, nCount);
    }
    m_nBytes += nCount;
}

TranscodeFailure CTranscodeTarget::Finish(const TzFileInfo* pFrom, TranscodeReplace nReplace, long* plOsError,
                                          TzString* pstrPath)
{
    *plOsError = 0;
    try {
        if (m_pWriter)
            m_pWriter->Close();
    } catch (const CFileException& e) {
        *plOsError = e.m_lOsError;
        // With a callback set, the writer's file is the spool, so the error concerns its folder.
        if (m_pfnWrite)
            *pstrPath = CSpoolFile::Folder();
        return TRANSCODE_WRITE;
    }
    if (m_bFile) {
        // The writer lets go of the file before Place moves it.
        m_pWriter.reset();
        const TranscodeFailure nFailure = m_destination.Place(pFrom, nReplace == TRANSCODE_REPLACE, plOsError);
        m_nBytes = m_destination.m_nBytes;
        return nFailure;
    }
    // Cuts off room that was asked for but never followed by a Write.
    if (m_pSink && !m_pWriter)
        m_pSink->resize((size_t)m_nBytes);
    // A writer without a callback is a container in memory here, as the file case has returned;
    // its length is the vector's.
    if (m_pWriter && !m_pfnWrite) {
        m_nBytes = m_pMemory->size();
        m_pWriter.reset();
        return TRANSCODE_OK;
    }
    if (!m_pWriter)
        return TRANSCODE_OK;
    m_pWriter.reset();
    CFile spool;
    CFileException error;
    if (!spool.Open(m_spool.GetPath(), CFile::modeRead | CFile::shareDelete, &error)) {
        *plOsError = error.m_lOsError;
        *pstrPath = CSpoolFile::Folder();
        return TRANSCODE_WRITE;
    }
    std::vector<BYTE> block(TARGET_SPOOL_BLOCK);
    // A spool of 2.5 MiB goes out as 1, 1 and 0.5 MiB, and the empty read ends the loop. A
    // callback's failure leaves *pstrPath alone, unlike a spool read's, because the target itself
    // failed.
    for (;;) {
        UINT nGot;
        try {
            nGot = spool.Read(block.data(), (UINT)block.size());
        } catch (const CFileException& e) {
            *plOsError = e.m_lOsError;
            *pstrPath = CSpoolFile::Folder();
            return TRANSCODE_WRITE;
        }
        if (nGot == 0)
            return TRANSCODE_OK;
        try {
            m_pfnWrite(m_pContext, block.data(), nGot);
        } catch (const CFileException& e) {
            *plOsError = e.m_lOsError;
            return TRANSCODE_WRITE;
        }
        m_nBytes += nGot;
    }
}

// Also runs from the destructor after a completed Finish. The writer goes first, so that its file
// is closed before the destination is given up.
void CTranscodeTarget::Abandon()
{
    m_pWriter.reset();
    m_destination.Abandon();
}
