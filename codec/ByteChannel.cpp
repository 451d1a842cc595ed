#include "codec/ByteChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

std::atomic<COMPRESS_PROGRESS_PROC> ProgressProc {nullptr};

CByteChannel::~CByteChannel()
{
    FreeBuffer();
}

bool CByteChannel::AllocBuffer()
{
    FreeBuffer();
    m_pBuffer = new (std::nothrow) BYTE[COMPRESS_BUFFER_SIZE];
    return m_pBuffer != nullptr;
}

void CByteChannel::FreeBuffer()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
}

void CByteChannel::BeginTransfers(bool bWrite, bool bCountAll, UINT nTransferred, UINT nFileLength)
{
    m_nTransferred = nTransferred;
    m_nFileLength = nFileLength;
    m_nBufCount = m_nBufOffset = 0;
    m_bWrite = bWrite;
    m_bRead = !bWrite;
    m_nBitRack = 0;
    m_nBitCount = 0;
    m_nPastEndBytes = 0;
    m_bCountAll = bCountAll;
    m_bFastWrite = bWrite && !bCountAll;
    m_bFastRead = !bWrite;
}

void CByteChannel::EndTransfers()
{
    const bool bWrite = m_bWrite != FALSE;
    m_bRead = m_bWrite = FALSE;
    m_bFastWrite = m_bFastRead = false;
    BYTE* pBuffer = m_pBuffer;
    m_pBuffer = nullptr;
    const UINT nPending = m_nBufCount;
    m_nBufCount = 0;
    try {
        if (pBuffer && nPending > 0 && bWrite)
            m_pRaw->Write(pBuffer, nPending);
    } catch (...) {
        delete[] pBuffer;
        throw;
    }
    delete[] pBuffer;
}

UINT CByteChannel::ReadBytes(BYTE* pBuffer, UINT nCount)
{
    if (!m_bRead)
        return 0;
    if (!m_pBuffer)
        return m_pRaw->Read(pBuffer, nCount);
    UINT nDelivered = 0;
    while (nDelivered < nCount) {
        if (m_nBufCount == 0) {
            UINT nWanted = m_nTransferred < m_nFileLength
                               ? std::min<UINT>(COMPRESS_BUFFER_SIZE, m_nFileLength - m_nTransferred)
                               : 0;
            // Fast path: when the caller takes the whole refill, read it
            // straight into the caller's buffer. The same raw reads, and the
            // counters end as after copying the refill out of m_pBuffer.
            if (nWanted > 0 && nCount - nDelivered >= nWanted) {
                UINT nGot = m_pRaw->Read(pBuffer + nDelivered, nWanted);
                m_nTransferred += nGot;
                m_nBufOffset = nGot;
                m_nBufCount = 0;
                if (nGot == 0)
                    return nDelivered;
                nDelivered += nGot;
                continue;
            }
            UINT nGot = nWanted ? m_pRaw->Read(m_pBuffer, nWanted) : 0;
            m_nTransferred += nGot;
            m_nBufOffset = 0;
            m_nBufCount = nGot;
            if (nGot == 0)
                return nDelivered;
        }
        UINT nTake = std::min(m_nBufCount, nCount - nDelivered);
        std::memcpy(pBuffer + nDelivered, m_pBuffer + m_nBufOffset, nTake);
        m_nBufOffset += nTake;
        m_nBufCount -= nTake;
        nDelivered += nTake;
    }
    return nCount;
}

// One full buffer's worth to the raw channel, counted.
void CByteChannel::WriteOut(const BYTE* pData, BOOL bProgress)
{
    m_pRaw->Write(pData, COMPRESS_BUFFER_SIZE);
    m_nTransferred += COMPRESS_BUFFER_SIZE;
    if (bProgress && m_nTransferred % COMPRESS_PROGRESS_STEP == 0)
        ReportProgress(m_nTransferred);
}

void CByteChannel::WriteBytes(const BYTE* pData, UINT nCount, BOOL bProgress)
{
    if (!m_bWrite)
        return;
    if (!m_pBuffer) {
        m_pRaw->Write(pData, nCount);
        return;
    }
    if (m_bCountAll) {
        m_nPayloadSize += nCount;
        m_nUncompressedSize += nCount;
    }
    // A full buffer goes out only when a further byte arrives for it.
    UINT nDone = 0;
    while (nDone < nCount) {
        if (m_nBufCount >= COMPRESS_BUFFER_SIZE) {
            WriteOut(m_pBuffer, bProgress);
            m_nBufCount = m_nBufOffset = 0;
        }
        // Fast path: into an empty buffer, a full buffer's worth with more
        // bytes after it would be copied in and written out whole as the next
        // byte arrives: write it straight from the caller's data instead. The
        // same raw writes, progress calls and counters.
        if (m_nBufCount == 0 && nCount - nDone > COMPRESS_BUFFER_SIZE) {
            WriteOut(pData + nDone, bProgress);
            nDone += COMPRESS_BUFFER_SIZE;
            continue;
        }
        UINT nTake = std::min(COMPRESS_BUFFER_SIZE - m_nBufCount, nCount - nDone);
        std::memcpy(m_pBuffer + m_nBufOffset, pData + nDone, nTake);
        m_nBufOffset += nTake;
        m_nBufCount += nTake;
        nDone += nTake;
    }
}

void CByteChannel::FlushBits()
{
    if (m_nBitCount > 0) {
        WriteByte((BYTE)(m_nBitRack << (8 - m_nBitCount)));
        m_nBitRack = 0;
        m_nBitCount = 0;
    }
}

void CByteChannel::RefillBits()
{
    while (m_nBitCount <= COMPRESS_RACK_BITS - 8) {
        int c = ReadByte();
        m_nBitRack = (m_nBitRack << 8) | (BITRACK)(c < 0 ? 0xFF : c);
        m_nBitCount += 8;
    }
}
