/*
 * The archive's test drives the comparison: Run hands Compare to m_check, and each expanded block
 * is matched against the next bytes of the plain file. OpenPlain has to come before Run, since it
 * sets the size and the flag that turn comparing on.
 */
#include "transcode/ArchiveComparison.h"

#include <algorithm>

BOOL CArchiveComparison::OpenPlain(const WCHAR* pszPlain)
{
    CFileException error;
    if (!m_plain.Open(pszPlain, CFile::modeRead, &error)) {
        m_lPlainError = error.m_lOsError;
        return FALSE;
    }
    try {
        m_nPlainBytes = m_plain.GetLength();
    } catch (const CFileException& e) {
        m_lPlainError = e.m_lOsError;
        return FALSE;
    }
    m_bPlain = true;
    return TRUE;
}

ContainerVerdict CArchiveComparison::Run(const WCHAR* pszArchive)
{
    return m_check.Run(pszArchive, nullptr, this, m_bPlain ? Compare : nullptr);
}

void CArchiveComparison::Compare(const BYTE* pData, UINT nCount, void* pContext)
{
    CArchiveComparison& self = *static_cast<CArchiveComparison*>(pContext);
    if (self.m_bDiffers || self.m_bPlainFailed || self.m_check.m_nDeclaredData != self.m_nPlainBytes)
        return; // the archive's test goes on to its end
    self.m_buffer.resize(nCount);
    size_t nGot = 0;
    try {
        // A read may give less than asked, so it goes on until the block is full or the file ends.
        while (nGot < nCount) {
            const UINT n = self.m_plain.Read(self.m_buffer.data() + nGot, (UINT)(nCount - nGot));
            if (n == 0)
                break;
            nGot += n;
        }
    } catch (const CFileException& e) {
        self.m_bPlainFailed = true;
        self.m_lPlainError = e.m_lOsError;
        return;
    }
    // A plain file that ends early counts as differing there: with 60 equal bytes read for a
    // 100-byte block at offset 4096, m_nDifferAt becomes 4156.
    const size_t nSame = (size_t)(std::mismatch(pData, pData + nGot, self.m_buffer.data()).first - pData);
    if (nSame < nCount) {
        self.m_bDiffers = true;
        self.m_nDifferAt = self.m_nOffset + nSame;
    }
    self.m_nOffset += nCount;
}
