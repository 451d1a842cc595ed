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
    // The plain file as it was measured: what it gains meanwhile is not compared.
    const uint64_t nLeft = self.m_nPlainBytes > self.m_nOffset ? self.m_nPlainBytes - self.m_nOffset : 0;
    const UINT nWanted = (UINT)std::min<uint64_t>(nCount, nLeft);
    if (self.m_bDiffers || self.m_bPlainFailed || nWanted == 0) {
        self.m_nOffset += nCount;
        return; // the archive's test goes on to its end
    }
    self.m_buffer.resize(nWanted);
    size_t nGot = 0;
    try {
        while (nGot < nWanted) {
            const UINT n = self.m_plain.Read(self.m_buffer.data() + nGot, (UINT)(nWanted - nGot));
            if (n == 0)
                break;
            nGot += n;
        }
    } catch (const CFileException& e) {
        self.m_bPlainFailed = true;
        self.m_lPlainError = e.m_lOsError;
        return;
    }
    // A plain file cut since it was measured differs where it now ends.
    const size_t nSame = (size_t)(std::mismatch(pData, pData + nGot, self.m_buffer.data()).first - pData);
    if (nSame < nWanted) {
        self.m_bDiffers = true;
        self.m_nDifferAt = self.m_nOffset + nSame;
    }
    self.m_nOffset += nCount;
}
