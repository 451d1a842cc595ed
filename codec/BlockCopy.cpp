#include "codec/BlockCopy.h"

#include <algorithm>

int CBlockCopy::Run(CCompressedFile& reader, UINT nSize, UINT nBlockSize)
{
    m_nDone = 0;
    m_lOsError = 0;
    UINT nLeft = nSize;
    while (nLeft > 0) {
        if (IsStopRequested())
            return COMPRESS_COPY_STOPPED;
        const UINT nWant = std::min(nLeft, nBlockSize);
        BYTE* const pBlock = NextBlock(nWant);
        UINT nGot;
        try {
            nGot = reader.Read(pBlock, nWant);
        } catch (const CFileException& e) {
            m_lOsError = e.m_lOsError;
            return COMPRESS_COPY_READ_ERROR;
        }
        // The decoder went on with made-up bits: the rest would be garbage,
        // and a header claiming gigabytes would have it all written out.
        if (reader.ReadPastEnd())
            return COMPRESS_COPY_PAST_END;
        try {
            if (nGot > 0)
                TakeBlock(pBlock, nGot);
        } catch (const CFileException& e) {
            m_lOsError = e.m_lOsError;
            return COMPRESS_COPY_WRITE_ERROR;
        }
        m_nDone += nGot;
        if (nGot < nWant)
            return COMPRESS_COPY_SHORT;
        nLeft -= nGot;
    }
    return COMPRESS_COPY_DONE;
}
