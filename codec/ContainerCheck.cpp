#include "codec/ContainerCheck.h"

#include "codec/BlockCopy.h"
#include "codec/CompressedFileFactory.h"
#include "codec/ContainerHeader.h"
#include "codec/HandleChannel.h"
#include "codec/LzwFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr UINT CHECK_BLOCK_SIZE = 1u << 20;
// The LZSS end token: a 0 bit, then a position of 0 in 12 bits.
constexpr UINT CHECK_LZSS_END_BITS = 13;

// The data is read into one block, shown to the caller if it asked, and
// dropped; for the check only its amount counts.
class CCheckCopy : public CBlockCopy {
public:
    CCheckCopy(uint64_t nTotal, CONTAINER_PROGRESS_PROC pfnProgress, void* pContext, CONTAINER_DATA_PROC pfnData)
        : m_block((size_t)std::min<uint64_t>(CHECK_BLOCK_SIZE, std::max<uint64_t>(nTotal, 1))),
          m_nTotal(nTotal),
          m_pfnProgress(pfnProgress),
          m_pContext(pContext),
          m_pfnData(pfnData)
    {
    }

protected:
    BYTE* NextBlock(UINT) override { return m_block.data(); }
    void TakeBlock(const BYTE* pData, UINT nCount) override
    {
        if (m_pfnData)
            m_pfnData(pData, nCount, m_pContext);
        if (m_pfnProgress)
            m_pfnProgress(m_nDone + nCount, m_nTotal, m_pContext);
    }

private:
    std::vector<BYTE> m_block;
    uint64_t m_nTotal;
    CONTAINER_PROGRESS_PROC m_pfnProgress;
    void* m_pContext;
    CONTAINER_DATA_PROC m_pfnData;
};

// Runs a step of the check; a failing read or no memory is the verdict.
template <class Step> ContainerVerdict Guarded(CContainerCheck& check, Step step)
{
    try {
        check.m_nVerdict = step();
    } catch (const CFileException& e) {
        check.m_lOsError = e.m_lOsError;
        check.m_nVerdict = CONTAINER_UNREADABLE;
    } catch (const std::bad_alloc&) {
        check.m_nVerdict = CONTAINER_NO_MEMORY;
    }
    return check.m_nVerdict;
}

} // namespace

ContainerVerdict CContainerCheck::Run(const WCHAR* pszPath, CONTAINER_PROGRESS_PROC pfnProgress, void* pContext,
                                      CONTAINER_DATA_PROC pfnData)
{
    *this = CContainerCheck();
    return Guarded(*this, [&] { return Check(pszPath, pfnProgress, pContext, pfnData); });
}

ContainerVerdict CContainerCheck::Check(const WCHAR* pszPath, CONTAINER_PROGRESS_PROC pfnProgress, void* pContext,
                                        CONTAINER_DATA_PROC pfnData)
{
    // One handle tells the length and the magic and is read through: the
    // file is opened once.
    CFileException error;
    CFile file;
    if (!file.Open(pszPath, CFile::modeRead, &error)) {
        m_lOsError = error.m_lOsError;
        return CONTAINER_UNREADABLE;
    }
    m_nFileBytes = file.GetLength();
    CHandleChannel handle(file);
    m_nType = handle.DetectType(pszPath);
    if (!IsCompressedType(m_nType))
        return CONTAINER_NOT_CONTAINER;
    if (m_nFileBytes < COMPRESS_HEADER_SIZE)
        return CONTAINER_HEADER_CUT;

    std::unique_ptr<CCompressedFile> reader(CreateCompressedFile(nullptr, nullptr, m_nType));
    if (!reader)
        throw CFileException(CFileException::genericException, 0, nullptr);
    reader->AttachChannel(&handle);
    if (!reader->Open(pszPath, CFile::modeRead, &error)) {
        m_lOsError = error.m_lOsError;
        return CONTAINER_UNREADABLE;
    }
    if (reader->m_nCompressionType != m_nType)
        return CONTAINER_UNREADABLE;
    const ContainerVerdict nBegun = Begin(*reader, m_nFileBytes);
    if (nBegun != CONTAINER_WHOLE)
        return nBegun;
    CCheckCopy copy(m_nDeclaredData, pfnProgress, pContext, pfnData);
    const int nCopied = copy.Run(*reader, (UINT)m_nDeclaredData, CHECK_BLOCK_SIZE);
    m_nDataBytes = copy.m_nDone;
    return CheckEnd(*reader, nCopied, copy.m_lOsError);
}

ContainerVerdict CContainerCheck::Begin(CCompressedFile& reader, uint64_t nFileBytes)
{
    m_nType = reader.m_nCompressionType;
    m_nFileBytes = nFileBytes == CONTAINER_LENGTH_UNKNOWN ? 0 : nFileBytes;
    m_nDeclaredData = reader.m_nUncompressedSize;
    m_nDeclaredPayload = reader.m_nPayloadSize;
    m_nVerdict = PayloadLength(nFileBytes);
    return m_nVerdict;
}

ContainerVerdict CContainerCheck::PayloadLength(uint64_t nFileBytes)
{
    // A stream's length is known at its end; until then only the header's
    // own bytes are judged (a stream cut inside them reads as zeros).
    const bool bKnown = nFileBytes != CONTAINER_LENGTH_UNKNOWN;
    if (bKnown && nFileBytes < COMPRESS_HEADER_SIZE)
        return CONTAINER_HEADER_CUT;
    if (m_nDeclaredData == 0 && m_nDeclaredPayload == 0)
        return CONTAINER_HEADER_EMPTY;
    if (!bKnown)
        return CONTAINER_WHOLE;
    m_nFileBytes = nFileBytes;
    return CheckSizes();
}

ContainerVerdict CContainerCheck::End(CCompressedFile& reader, int nCopied, long lOsError)
{
    return Guarded(*this, [&] { return CheckEnd(reader, nCopied, lOsError); });
}

ContainerVerdict CContainerCheck::SourceEnded(uint64_t nFileBytes)
{
    const uint64_t nDetail = m_nDetail;
    m_nDetail = 0;
    const ContainerVerdict nLength = PayloadLength(nFileBytes);
    m_nFileBytes = nFileBytes;
    if (nLength != CONTAINER_WHOLE)
        return m_nVerdict = nLength;
    m_nDetail = nDetail;
    return m_nVerdict;
}

ContainerVerdict CContainerCheck::CheckEnd(CCompressedFile& reader, int nCopied, long lOsError)
{
    switch (nCopied) {
    case COMPRESS_COPY_DONE:
        break;
    case COMPRESS_COPY_READ_ERROR:
        m_lOsError = lOsError;
        return CONTAINER_UNREADABLE;
    case COMPRESS_COPY_PAST_END:
        // The file is exactly as long as its header says here, so bits from
        // beyond its end are bits beyond the payload.
        return CONTAINER_DATA_PAST_PAYLOAD;
    default:
        return CONTAINER_DATA_SHORT;
    }
    return CheckStreamEnd(reader);
}

ContainerVerdict CContainerCheck::Finish(CCompressedFile& reader, uint64_t nFileBytes)
{
    *this = CContainerCheck();
    return Guarded(*this, [&] {
        m_nType = reader.m_nCompressionType;
        m_nFileBytes = nFileBytes;
        m_nDeclaredData = m_nDataBytes = reader.m_nUncompressedSize;
        m_nDeclaredPayload = reader.m_nPayloadSize;
        if (!IsCompressedType(m_nType))
            return CONTAINER_NOT_CONTAINER;
        if (m_nFileBytes < COMPRESS_HEADER_SIZE)
            return CONTAINER_HEADER_CUT;
        if (reader.HeaderIsUnusable(m_nFileBytes))
            return CONTAINER_HEADER_EMPTY;
        const ContainerVerdict nSizes = CheckSizes();
        return nSizes == CONTAINER_WHOLE ? CheckStreamEnd(reader) : nSizes;
    });
}

// The file is as long as its header says: no payload cut, nothing after it.
ContainerVerdict CContainerCheck::CheckHeader(const BYTE* pHeader, UINT nGot, uint64_t nFileBytes)
{
    m_nFileBytes = nFileBytes;
    m_nVerdict = CONTAINER_NOT_CONTAINER;
    if (nGot < COMPRESS_MAGIC_SIZE) {
        for (const char* pszMagic : g_szCompressionMagic)
            if (std::memcmp(pHeader, pszMagic, nGot) == 0)
                m_nVerdict = CONTAINER_HEADER_CUT;
        return m_nVerdict;
    }
    m_nType = DetectCompressionTypeOfData(pHeader, nGot);
    if (!IsCompressedType(m_nType))
        return m_nVerdict;
    if (nGot < COMPRESS_HEADER_SIZE || nFileBytes < COMPRESS_HEADER_SIZE)
        return m_nVerdict = CONTAINER_HEADER_CUT;
    UINT nData, nPayload;
    CContainerHeader::LoadCounters(pHeader + COMPRESS_MAGIC_SIZE, COMPRESS_HEADER_SIZE - COMPRESS_MAGIC_SIZE, nData,
                                   nPayload);
    m_nDeclaredData = nData;
    m_nDeclaredPayload = nPayload;
    if (nData == 0 && nPayload == 0)
        return m_nVerdict = CONTAINER_HEADER_EMPTY;
    return m_nVerdict = CheckSizes();
}

ContainerVerdict CContainerCheck::RunHeader(const WCHAR* pszPath)
{
    BYTE header[COMPRESS_HEADER_SIZE];
    UINT nGot = 0;
    uint64_t nFileBytes = 0;
    try {
        CFile file;
        CFileException error;
        if (!file.Open(pszPath, CFile::modeRead, &error)) {
            m_lOsError = error.m_lOsError;
            return m_nVerdict = CONTAINER_UNREADABLE;
        }
        nFileBytes = file.GetLength();
        for (UINT n; nGot < COMPRESS_HEADER_SIZE && (n = file.Read(header + nGot, COMPRESS_HEADER_SIZE - nGot)) > 0;)
            nGot += n;
    } catch (const CFileException& e) {
        m_lOsError = e.m_lOsError;
        return m_nVerdict = CONTAINER_UNREADABLE;
    }
    return CheckHeader(header, nGot, nFileBytes);
}

ContainerVerdict CContainerCheck::CheckSizes()
{
    const uint64_t nPayload = m_nFileBytes - COMPRESS_HEADER_SIZE;
    if (nPayload < m_nDeclaredPayload) {
        m_nDetail = m_nDeclaredPayload - nPayload;
        return CONTAINER_PAYLOAD_SHORT;
    }
    if (nPayload > m_nDeclaredPayload) {
        m_nDetail = nPayload - m_nDeclaredPayload;
        return CONTAINER_PAYLOAD_LONG;
    }
    return CONTAINER_WHOLE;
}

// The reader has handed on the declared data: the stream must end there.
ContainerVerdict CContainerCheck::CheckStreamEnd(CCompressedFile& reader)
{
    const uint64_t nBitPos = reader.PayloadBitsRead();
    if (m_nType == COMPRESS_HUFFMAN) {
        // The end-of-stream code is the path to its leaf in the tree as it
        // stands, so the decoder itself has to find it; the writer pads the
        // last byte, so the payload ends in the byte the code ends in.
        BYTE b;
        if (reader.Read(&b, 1) != 0)
            return CONTAINER_DATA_LONG;
        const uint64_t nEnd = (reader.PayloadBitsRead() + 7) / 8;
        if (reader.ReadPastEnd() || nEnd != m_nDeclaredPayload) {
            m_nDetail = nEnd;
            return CONTAINER_END_MISPLACED;
        }
        return CONTAINER_WHOLE;
    }
    const UINT nEndCode = m_nType == COMPRESS_LZW ? LZW_CODE_END : 0;
    UINT nEndBits = m_nType == COMPRESS_LZW ? static_cast<CLzwFile*>(&reader)->NextCodeBits() : CHECK_LZSS_END_BITS;
    // The LZW writer names its last string even when there was none: an
    // empty stream is code 0 and then the end code, both of 9 bits.
    if (m_nType == COMPRESS_LZW && m_nDeclaredData == 0)
        nEndBits += LZW_MIN_BITS;
    // A copy or a string cut off by the declared size leaves bytes in the
    // decoder that come before any code: the data goes on.
    BYTE b;
    if (reader.Read(&b, 1) == 1 && reader.PayloadBitsRead() == nBitPos)
        return CONTAINER_DATA_LONG;
    return CheckEndCode(reader, nBitPos, nEndCode, nEndBits);
}

// LZSS and LZW writers drop the bits of a last partial byte, which all
// belong to the end code: the code is whole but for at most 7 bits cut off
// at the payload's end, and those read as 0 (the low bits of both end codes
// are 0).
ContainerVerdict CContainerCheck::CheckEndCode(const CCompressedFile& reader, uint64_t nBitPos, UINT nEndCode,
                                               UINT nEndBits)
{
    const uint64_t nPayloadBits = 8 * m_nDeclaredPayload;
    BYTE bytes[4] = {};
    // Through the reader's own channel (its open file may be the only handle
    // allowed; a stream keeps its last bytes for this).
    reader.ReadRawAt(COMPRESS_HEADER_SIZE + nBitPos / 8, bytes, sizeof bytes);
    UINT nCode = 0;
    for (UINT i = 0; i < nEndBits; ++i) {
        const uint64_t nBit = nBitPos + i;
        const uint64_t nIndex = nBit / 8 - nBitPos / 8;
        const UINT nValue = nBit < nPayloadBits ? (bytes[nIndex] >> (7 - nBit % 8)) & 1 : 0;
        nCode = (nCode << 1) | nValue;
    }
    if (nCode != nEndCode)
        return CONTAINER_DATA_LONG;
    const uint64_t nEnd = (nBitPos + nEndBits) / 8;
    if (nEnd != m_nDeclaredPayload) {
        m_nDetail = nEnd;
        return CONTAINER_END_MISPLACED;
    }
    return CONTAINER_WHOLE;
}
