/*
 * Checks a compressed container in memory by expanding it completely, one block at a time.
 * CheckArchiveData detects the type, attaches the data to a matching reader, compares the header
 * with the real size and then reads until the promised length is reached. Each block can go to a
 * callback on the way. The first fault found ends the check and is stored in the result.
 */
#include "transcode/ArchiveCheck.h"

#include "codec/CompressedFileFactory.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr UINT ARCHIVE_BLOCK_SIZE = 1u << 20;

void NullProgressProc(UINT) {}

BOOL Fault(ArchiveCheckResult& result, ArchiveFault nFault)
{
    result.nFault = nFault;
    return FALSE;
}

} // namespace

BOOL CheckArchiveData(const BYTE* pData, size_t nSize, ARCHIVE_DATA_PROC pfnData, void* pContext,
                      ArchiveCheckResult* pResult)
{
    ArchiveCheckResult& result = *pResult;
    // Clears what an earlier check left, so a result object can be reused.
    result = ArchiveCheckResult();
    result.nType = DetectCompressionTypeOfData(pData, nSize);
    if (!IsCompressedType(result.nType))
        return Fault(result, ARCHIVE_NOT_CONTAINER);
    try {
        std::unique_ptr<CCompressedFile> reader(CreateCompressedFile(nullptr, NullProgressProc, result.nType));
        if (!reader)
            return Fault(result, ARCHIVE_NO_MEMORY);
        reader->AttachMemory(pData, nSize);
        if (!reader->Open(nullptr, CFile::modeRead))
            return Fault(result, ARCHIVE_NO_MEMORY);
        if (reader->HeaderIsUnusable(nSize))
            return Fault(result, ARCHIVE_HEADER);
        result.nDataBytes = reader->m_nUncompressedSize;
        result.nPayloadBytes = reader->m_nPayloadSize;
        // A writer puts out whole payload bytes only, each counted.
        if (result.nPayloadBytes + COMPRESS_HEADER_SIZE != nSize)
            return Fault(result, ARCHIVE_PAYLOAD_SIZE);
        // For 3000000 bytes the buffer holds 1048576, and the reads ask for 1048576, 1048576 and
        // 902848. With no data it stays empty and the loop is skipped.
        std::vector<BYTE> block((size_t)std::min<uint64_t>(result.nDataBytes, ARCHIVE_BLOCK_SIZE));
        uint64_t nLeft = result.nDataBytes;
        while (nLeft > 0) {
            const UINT nWant = (UINT)std::min<uint64_t>(nLeft, ARCHIVE_BLOCK_SIZE);
            const UINT nGot = reader->Read(block.data(), nWant);
            // Tested before the block is counted or handed on, so the callback gets nothing from a
            // read that ran past the payload.
            if (reader->ReadPastEnd())
                return Fault(result, ARCHIVE_CUT);
            result.nExpanded += nGot;
            // A callback that returns FALSE stops the check without setting a fault; nExpanded
            // already includes its block.
            if (pfnData && nGot && !pfnData(block.data(), nGot, pContext))
                return FALSE;
            if (nGot < nWant)
                return Fault(result, ARCHIVE_SHORT);
            nLeft -= nGot;
        }
        reader->Close();
    } catch (const std::bad_alloc&) {
        return Fault(result, ARCHIVE_NO_MEMORY);
    } catch (const CFileException&) {
        // Memory raises none; should a codec still, the stream is unusable.
        return Fault(result, ARCHIVE_CUT);
    }
    return TRUE;
}
