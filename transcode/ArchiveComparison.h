// CArchiveComparison: a compressed file tested as CContainerCheck tests it,
// with the data it expands to compared on the way with a plain file's, so
// that each file is read once. The plain file is read only when the
// archive's header names its size: else the data cannot match.
#pragma once

#include "codec/ContainerCheck.h"
#include "platform/File.h"

#include <cstdint>
#include <vector>

class CArchiveComparison {
public:
    // The plain file to compare with; FALSE (m_lPlainError) when it cannot
    // be opened. Without one, Run only tests the archive.
    BOOL OpenPlain(const WCHAR* pszPlain);
    // Tests the archive, comparing when a plain file is open.
    ContainerVerdict Run(const WCHAR* pszArchive);
    // After a whole archive: it holds exactly the plain file's bytes.
    bool IsSame() const { return m_check.m_nDataBytes == m_nPlainBytes && !m_bDiffers && !m_bPlainFailed; }

    CContainerCheck m_check;
    uint64_t m_nPlainBytes = 0;
    bool m_bPlainFailed = false; // reading the plain file failed: m_lPlainError
    long m_lPlainError = 0;
    bool m_bDiffers = false; // same size, other bytes from m_nDifferAt on
    uint64_t m_nDifferAt = 0;

private:
    static void Compare(const BYTE* pData, UINT nCount, void* pContext);

    CFile m_plain;
    bool m_bPlain = false;
    std::vector<BYTE> m_buffer;
    uint64_t m_nOffset = 0;
};
