/*
 * Serves a codec's reads from the caller's bytes, or its writes into the caller's vector. Attach
 * picks the direction, and Open refuses flags that do not match it. Read, Write and Seek share one
 * position, while ReadAt and Rewrite take their own and leave it alone.
 */
#include "codec/MemoryChannel.h"

#include "codec/ContainerHeader.h"

#include <algorithm>
#include <cstring>

// Read-only memory with no bytes still counts as attached.
static const BYTE s_noData = 0;

void CMemoryChannel::Attach(const BYTE* pData, size_t nSize)
{
    m_pData = pData ? pData : &s_noData;
    m_nSize = pData ? nSize : 0;
    m_pSink = nullptr;
    m_nPos = 0;
}

void CMemoryChannel::Attach(std::vector<BYTE>* pSink)
{
    m_pData = nullptr;
    m_nSize = 0;
    m_pSink = pSink;
    m_nPos = 0;
}

void CMemoryChannel::Detach()
{
    m_pData = nullptr;
    m_nSize = 0;
    m_pSink = nullptr;
    m_nPos = 0;
}

int CMemoryChannel::DetectType(const WCHAR*) const
{
    return DetectCompressionTypeOfData(Data(), (size_t)GetLength());
}

BOOL CMemoryChannel::Open(const WCHAR*, UINT nOpenFlags, CFileException* pError)
{
    // The sides differ for a read with a sink attached or any other mode without one; both are
    // refused.
    if ((nOpenFlags == CFile::modeRead) != (m_pSink == nullptr)) {
        if (pError)
            *pError = CFileException(CFileException::accessDenied, 0, nullptr);
        return FALSE;
    }
    // Other write modes keep the sink's bytes, but the position still starts at 0, so appending
    // needs a Seek to the end first.
    if (nOpenFlags == (CFile::modeCreate | CFile::modeWrite))
        m_pSink->clear();
    m_nPos = 0;
    return TRUE;
}

UINT CMemoryChannel::Read(void* pBuffer, UINT nCount)
{
    const size_t nSize = (size_t)GetLength();
    // Seek may leave the position past the end; testing that first keeps the subtraction from
    // wrapping. With 10 bytes and position 8, asking for 5 gives 2.
    const size_t nGot = m_nPos < nSize ? std::min<size_t>(nCount, nSize - m_nPos) : 0;
    if (nGot > 0)
        std::memcpy(pBuffer, Data() + m_nPos, nGot);
    m_nPos += nGot;
    return (UINT)nGot;
}

UINT CMemoryChannel::ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const
{
    const size_t nSize = (size_t)GetLength();
    const size_t nGot = nPos < nSize ? std::min<size_t>(nCount, nSize - (size_t)nPos) : 0;
    if (nGot > 0)
        std::memcpy(pBuffer, Data() + nPos, nGot);
    return (UINT)nGot;
}

void CMemoryChannel::Write(const void* pData, UINT nCount)
{
    if (!m_pSink)
        throw CFileException(CFileException::accessDenied, 0, nullptr);
    if (nCount == 0)
        return;
    const size_t nEnd = m_nPos + nCount;
    // Grows only by what passes the end: 5 bytes at position 8 of 10 make 13. After a Seek beyond
    // the end, resize fills the gap with zeros.
    if (nEnd > m_pSink->size())
        m_pSink->resize(nEnd);
    std::memcpy(m_pSink->data() + m_nPos, pData, nCount);
    m_nPos = nEnd;
}

ULONGLONG CMemoryChannel::Seek(LONGLONG lOffset, UINT nFrom)
{
    const LONGLONG lBase = nFrom == CFile::end ? (LONGLONG)GetLength() : nFrom == CFile::current ? (LONGLONG)m_nPos : 0;
    if (lBase + lOffset < 0)
        throw CFileException(CFileException::genericException, 0, nullptr);
    m_nPos = (size_t)(lBase + lOffset);
    return m_nPos;
}

ULONGLONG CMemoryChannel::GetLength() const
{
    return m_pSink ? m_pSink->size() : m_nSize;
}

void CMemoryChannel::Rewrite(UINT nPos, const BYTE* pData, UINT nCount)
{
    if (!m_pSink || m_pSink->size() < (size_t)nPos + nCount)
        throw CFileException(CFileException::endOfFile, 0, nullptr);
    std::memcpy(m_pSink->data() + nPos, pData, nCount);
}
