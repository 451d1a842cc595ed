#include "transcode/TranscodeSource.h"

#include "codec/CompressedFileFactory.h"
#include "platform/FileSystem.h"

namespace {

void NullProgressProc(UINT) {}

BOOL Fail(TranscodeResult& result, TranscodeFailure nFailure, const WCHAR* pszPath, long lOsError)
{
    result.nFailure = nFailure;
    result.strPath = pszPath ? pszPath : TZTEXT("");
    result.lOsError = lOsError;
    return FALSE;
}

} // namespace

CTranscodeSource::CTranscodeSource() : m_handle(m_file) {}

CTranscodeSource::~CTranscodeSource()
{
    // The reader goes before the file and the stream it reads through.
    m_pReader.reset();
}

BOOL CTranscodeSource::OpenReader(int nType, const WCHAR* pszPath, TranscodeResult& result, CRawChannel* pChannel,
                                  const BYTE* pData, size_t nSize)
{
    m_pReader.reset(CreateCompressedFile(nullptr, NullProgressProc, nType));
    if (!m_pReader)
        return Fail(result, TRANSCODE_NO_READER, pszPath, 0);
    if (pChannel)
        m_pReader->AttachChannel(pChannel);
    else
        m_pReader->AttachMemory(pData, nSize);
    CFileException error;
    if (!m_pReader->Open(pszPath, CFile::modeRead, &error))
        return Fail(result, TRANSCODE_OPEN_SOURCE, pszPath, error.m_lOsError);
    // The reader found the type again in the same bytes; should a read of
    // them have failed, decoding would turn the data into garbage (or a
    // container into a plain copy of itself).
    if (m_pReader->m_nCompressionType != nType)
        return Fail(result, TRANSCODE_READ, pszPath, 0);
    result.nSourceType = nType;
    return TRUE;
}

BOOL CTranscodeSource::Usable(uint64_t nSourceBytes, const WCHAR* pszPath, TranscodeResult& result)
{
    // Sizes are 32-bit in the format: a plain file of 4 GiB or more cannot
    // be held by a container, nor transferred by its counter.
    if (m_pReader->m_nCompressionType == COMPRESS_NONE && nSourceBytes > 0xFFFFFFFFull)
        return Fail(result, TRANSCODE_NO_MEMORY, pszPath, 0);
    if (m_pReader->HeaderIsUnusable(nSourceBytes)) {
        m_bHeaderUnusable = true;
        return Fail(result, TRANSCODE_READ, pszPath, 0);
    }
    return TRUE;
}

BOOL CTranscodeSource::OpenPath(const WCHAR* pszPath, TranscodeResult& result)
{
    CFileException error;
    if (!m_file.Open(pszPath, CFile::modeRead, &error))
        return Fail(result, TRANSCODE_OPEN_SOURCE, pszPath, error.m_lOsError);
    // What a batch job compares before it deletes the source.
    if (!m_file.GetInfo(&result.sourceInfo))
        return Fail(result, TRANSCODE_READ, pszPath, TzLastOsError());
    try {
        result.nSourceBytes = m_file.GetLength();
        if (!OpenReader(m_handle.DetectType(pszPath), pszPath, result, &m_handle, nullptr, 0))
            return FALSE;
    } catch (const CFileException& e) {
        return Fail(result, TRANSCODE_READ, pszPath, e.m_lOsError);
    }
    return Usable(result.nSourceBytes, pszPath, result);
}

BOOL CTranscodeSource::TakeAsIs(const WCHAR* pszPath, TranscodeResult& result)
{
    if (!IsFile())
        return Fail(result, TRANSCODE_OPEN_SOURCE, pszPath, 0);
    m_pReader.reset();
    m_bHeaderUnusable = false;
    m_handle.TakeAsIs();
    result.nFailure = TRANSCODE_OK;
    result.lOsError = 0;
    result.strPath.clear();
    try {
        if (!OpenReader(COMPRESS_NONE, pszPath, result, &m_handle, nullptr, 0))
            return FALSE;
    } catch (const CFileException& e) {
        return Fail(result, TRANSCODE_READ, pszPath, e.m_lOsError);
    }
    return Usable(result.nSourceBytes, pszPath, result);
}

BOOL CTranscodeSource::OpenStream(STREAM_READ_PROC pfnRead, void* pContext, TranscodeResult& result)
{
    m_pStream.reset(new CStreamChannel(pfnRead, pContext));
    try {
        m_nHead = m_pStream->Peek(m_head, sizeof m_head);
        if (!OpenReader(DetectCompressionTypeOfData(m_head, m_nHead), nullptr, result, m_pStream.get(), nullptr, 0))
            return FALSE;
        // A stream's length is known at its end; its header's bytes now.
        return !IsCompressedType(result.nSourceType) || Usable(m_nHead, nullptr, result);
    } catch (const CFileException& e) {
        return Fail(result, TRANSCODE_READ, nullptr, e.m_lOsError);
    }
}

BOOL CTranscodeSource::OpenMemory(const BYTE* pData, size_t nSize, TranscodeResult& result)
{
    result.nSourceBytes = nSize;
    if (!OpenReader(DetectCompressionTypeOfData(pData, nSize), nullptr, result, nullptr, pData, nSize))
        return FALSE;
    return Usable(nSize, nullptr, result);
}

void CTranscodeSource::OpenBytes(const BYTE* pData, size_t nSize, TranscodeResult& result)
{
    m_pBytes = pData;
    m_nBytes = nSize;
    result.nSourceType = COMPRESS_NONE;
    result.nSourceBytes = nSize;
}

UINT CTranscodeSource::DataSize() const
{
    if (!m_pReader)
        return (UINT)m_nBytes;
    return m_pReader->m_nUncompressedSize;
}

void CTranscodeSource::Close()
{
    try {
        if (m_pReader)
            m_pReader->Close();
    } catch (const CFileException&) {
        // Everything wanted has been read; closing a reader loses nothing.
    }
    m_pReader.reset();
    if (m_file.IsOpen()) {
        try {
            m_file.Close();
        } catch (const CFileException&) {
        }
    }
}
