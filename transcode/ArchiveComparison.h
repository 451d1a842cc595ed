// CArchiveComparison: a compressed file tested as CContainerCheck tests it,
// with the data it expands to compared on the way with a plain file's, so
// that each file is read once. The data and the plain file are compared as
// far as both reach, in blocks: whether one begins with the other is known
// at the end, in the memory of one block, whatever the sizes.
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
    // After a whole archive: it holds exactly the plain file's bytes; the
    // plain file begins with all of its data and holds more; its data
    // begins with all of the plain file's and holds more.
    bool IsSame() const { return Agrees() && m_check.m_nDataBytes == m_nPlainBytes; }
    bool HoldsLess() const { return Agrees() && m_check.m_nDataBytes < m_nPlainBytes; }
    bool HoldsMore() const { return Agrees() && m_check.m_nDataBytes > m_nPlainBytes; }

    CContainerCheck m_check;
    uint64_t m_nPlainBytes = 0;
    bool m_bPlainFailed = false; // reading the plain file failed: m_lPlainError
    long m_lPlainError = 0;
    bool m_bDiffers = false; // other bytes from m_nDifferAt on, before either ends
    uint64_t m_nDifferAt = 0;

private:
    bool Agrees() const { return !m_bDiffers && !m_bPlainFailed; }
    static void Compare(const BYTE* pData, UINT nCount, void* pContext);

    CFile m_plain;
    bool m_bPlain = false;
    std::vector<BYTE> m_buffer;
    uint64_t m_nOffset = 0;
};
