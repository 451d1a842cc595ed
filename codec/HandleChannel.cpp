/*
 * Serves a codec from a file that is already open: opening only rewinds it, and both ways of
 * writing throw.
 */
#include "codec/HandleChannel.h"

#include "codec/ContainerHeader.h"

int CHandleChannel::DetectType(const WCHAR*) const
{
    if (m_bAsIs)
        return COMPRESS_NONE;
    BYTE magic[COMPRESS_MAGIC_SIZE];
    const UINT nGot = m_file.ReadAt(0, magic, sizeof magic);
    return DetectCompressionTypeOfData(magic, nGot);
}

BOOL CHandleChannel::Open(const WCHAR*, UINT nOpenFlags, CFileException* pError)
{
    // The flags must equal modeRead exactly; with any further bit set the call fails.
    if (nOpenFlags == CFile::modeRead && m_file.IsOpen()) {
        // Earlier reads may have moved the position, and the codec must start at byte 0.
        m_file.Seek(0, CFile::begin);
        return TRUE;
    }
    if (pError)
        *pError = CFileException(CFileException::genericException, 0, nullptr);
    return FALSE;
}

void CHandleChannel::Write(const void*, UINT)
{
    throw CFileException(CFileException::genericException, 0, nullptr);
}

void CHandleChannel::Rewrite(UINT, const BYTE*, UINT)
{
    throw CFileException(CFileException::genericException, 0, nullptr);
}
