/*
 * Serves a forward-only stream through two buffers on either side of m_nPos: m_ahead holds bytes
 * fetched but not taken, and m_tail is a ring of those already taken. Peek, DetectType and ReadAt
 * fill m_ahead through Fetch and leave m_nPos alone. Read empties m_ahead before it calls the
 * callback again, then records what it delivered in the ring. Seek and Drain go through Read, so
 * skipped bytes reach the ring too.
 */
#include "codec/StreamChannel.h"

#include "codec/ContainerHeader.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void Refuse()
{
    throw CFileException(CFileException::genericException, 0, nullptr);
}

} // namespace

CStreamChannel::CStreamChannel(STREAM_READ_PROC pfnRead, void* pContext)
    : m_pfnRead(pfnRead), m_pContext(pContext), m_tail(STREAM_TAIL_SIZE)
{
}

UINT CStreamChannel::Fetch(UINT nCount) const
{
    UINT nGot = 0;
    // A short count from the callback only means another call; 0 sets m_bEnd, after which the
    // callback is not called again.
    while (nGot < nCount && !m_bEnd) {
        const size_t nOld = m_ahead.size();
        m_ahead.resize(nOld + (nCount - nGot));
        const UINT n = m_pfnRead(m_pContext, m_ahead.data() + nOld, nCount - nGot);
        m_ahead.resize(nOld + n);
        if (n == 0)
            m_bEnd = true;
        nGot += n;
    }
    return nGot;
}

void CStreamChannel::Keep(const BYTE* pData, UINT nCount)
{
    for (UINT i = 0; i < nCount;) {
        // Stream position p lives at p % STREAM_TAIL_SIZE, so m_nPos must still be the position of
        // pData[0] here. With m_nPos 65530 and 10 bytes, 6 go to the ring's end and 4 to its
        // start.
        const UINT nAt = (UINT)((m_nPos + i) % STREAM_TAIL_SIZE);
        const UINT nTake = std::min(nCount - i, STREAM_TAIL_SIZE - nAt);
        std::memcpy(m_tail.data() + nAt, pData + i, nTake);
        i += nTake;
    }
}

UINT CStreamChannel::Peek(BYTE* pBuffer, UINT nCount)
{
    if (m_ahead.size() < nCount)
        Fetch(nCount - (UINT)m_ahead.size());
    const UINT nHave = std::min<UINT>(nCount, (UINT)m_ahead.size());
    std::memcpy(pBuffer, m_ahead.data(), nHave);
    return nHave;
}

uint64_t CStreamChannel::Drain()
{
    BYTE block[1 << 14];
    while (Read(block, sizeof block) > 0) {}
    return m_nPos;
}

int CStreamChannel::DetectType(const WCHAR*) const
{
    BYTE magic[COMPRESS_MAGIC_SIZE];
    if (m_ahead.size() < COMPRESS_MAGIC_SIZE)
        Fetch(COMPRESS_MAGIC_SIZE - (UINT)m_ahead.size());
    const UINT nHave = std::min<UINT>(COMPRESS_MAGIC_SIZE, (UINT)m_ahead.size());
    std::memcpy(magic, m_ahead.data(), nHave);
    return DetectCompressionTypeOfData(magic, nHave);
}

BOOL CStreamChannel::Open(const WCHAR*, UINT nOpenFlags, CFileException* pError)
{
    // Peeked bytes do not move m_nPos, so detecting the type first does not prevent opening.
    if (nOpenFlags == CFile::modeRead && m_nPos == 0)
        return TRUE;
    if (pError)
        *pError = CFileException(CFileException::genericException, 0, nullptr);
    return FALSE;
}

UINT CStreamChannel::Read(void* pBuffer, UINT nCount)
{
    BYTE* p = static_cast<BYTE*>(pBuffer);
    UINT nDone = std::min<UINT>(nCount, (UINT)m_ahead.size());
    std::memcpy(p, m_ahead.data(), nDone);
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + nDone);
    while (nDone < nCount && !m_bEnd) {
        const UINT n = m_pfnRead(m_pContext, p + nDone, nCount - nDone);
        if (n == 0)
            m_bEnd = true;
        nDone += n;
    }
    Keep(p, nDone);
    m_nPos += nDone;
    return nDone;
}

UINT CStreamChannel::ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const
{
    // After 70000 bytes taken the ring reaches back to position 4464; anything earlier has been
    // overwritten.
    const uint64_t nKept = std::min<uint64_t>(m_nPos, STREAM_TAIL_SIZE);
    if (nPos < m_nPos - nKept)
        return 0;
    const uint64_t nEnd = nPos + nCount;
    if (nEnd > m_nPos + m_ahead.size())
        Fetch((UINT)(nEnd - m_nPos - m_ahead.size()));
    BYTE* p = static_cast<BYTE*>(pBuffer);
    UINT nDone = 0;
    for (; nDone < nCount && nPos + nDone < m_nPos; ++nDone)
        p[nDone] = m_tail[(size_t)((nPos + nDone) % STREAM_TAIL_SIZE)];
    for (; nDone < nCount && nPos + nDone - m_nPos < m_ahead.size(); ++nDone)
        p[nDone] = m_ahead[(size_t)(nPos + nDone - m_nPos)];
    return nDone;
}

void CStreamChannel::Write(const void*, UINT)
{
    Refuse();
}

ULONGLONG CStreamChannel::Seek(LONGLONG lOffset, UINT nFrom)
{
    // An origin other than begin or current gives -1, which is below any position and so refused.
    const int64_t nTo = nFrom == CFile::begin ? lOffset : nFrom == CFile::current ? (int64_t)m_nPos + lOffset : -1;
    if (nTo < (int64_t)m_nPos)
        Refuse();
    BYTE block[256];
    while (m_nPos < (uint64_t)nTo) {
        const UINT nWant = (UINT)std::min<uint64_t>(sizeof block, (uint64_t)nTo - m_nPos);
        // A short read means the stream ended before nTo; the position returned is then the
        // stream's length.
        if (Read(block, nWant) < nWant)
            break;
    }
    return m_nPos;
}

void CStreamChannel::Rewrite(UINT, const BYTE*, UINT)
{
    Refuse();
}
