/*
 * Forwards raw file operations to a CFile held by reference, which must outlive the channel.
 */
#include "codec/FileChannel.h"

#include "codec/ContainerHeader.h"

// The CFile calls are qualified: the codec object overrides Open, Read and
// Close with its own, compressing, meanings.

int CFileChannel::DetectType(const WCHAR* pszFileName) const
{
    // Works by name through a separate CFile, so m_file need not be open and is left untouched.
    return DetectCompressionType(pszFileName);
}

BOOL CFileChannel::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Checked before m_file is touched; the reason is reported only when the caller passes pError.
    if (TzStrLen(pszFileName) >= COMPRESS_MAX_PATH) {
        if (pError)
            *pError = CFileException(CFileException::badPath, 0, nullptr);
        return FALSE;
    }
    return m_file.CFile::Open(pszFileName, nOpenFlags, pError);
}

UINT CFileChannel::Read(void* pBuffer, UINT nCount)
{
    return m_file.CFile::Read(pBuffer, nCount);
}

UINT CFileChannel::ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const
{
    return m_file.CFile::ReadAt(nPos, pBuffer, nCount);
}

void CFileChannel::Write(const void* pData, UINT nCount)
{
    m_file.CFile::Write(pData, nCount);
}

ULONGLONG CFileChannel::Seek(LONGLONG lOffset, UINT nFrom)
{
    return m_file.CFile::Seek(lOffset, nFrom);
}

ULONGLONG CFileChannel::GetLength() const
{
    return m_file.CFile::GetLength();
}

void CFileChannel::Close()
{
    m_file.CFile::Close();
}

void CFileChannel::Rewrite(UINT nPos, const BYTE* pData, UINT nCount)
{
    // The position is not restored: rewriting 8 bytes at 8 leaves it at 16, so seek before
    // appending.
    m_file.CFile::Seek(nPos, CFile::begin);
    m_file.CFile::Write(pData, nCount);
}
