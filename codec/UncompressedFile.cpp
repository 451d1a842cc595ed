/*
 * Passes bytes straight through the base class. Plain files carry no size field, so the
 * uncompressed size is the file's length, known once the base Open succeeds.
 */
#include "codec/UncompressedFile.h"

BOOL CUncompressedFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_nCompressionType = COMPRESS_NONE;
    if (!CCompressedFile::Open(pszFileName, nOpenFlags, pError))
        return FALSE;
    m_nUncompressedSize = m_nFileLength;
    return TRUE;
}

UINT CUncompressedFile::Read(void* pBuffer, UINT nCount)
{
    return ReadBytes(static_cast<BYTE*>(pBuffer), nCount);
}

void CUncompressedFile::WriteData(const BYTE* pData, UINT nCount)
{
    WriteBytes(pData, nCount, TRUE);
}
