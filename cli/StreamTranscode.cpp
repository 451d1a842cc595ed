/*
 * Moves data between files and the standard streams, reporting failure through a TranscodeResult
 * and a FALSE return. SpoolStandardInput drains the input into a file that can then be opened by
 * path. TranscodeToStandardOutput opens the source and lets CStreamCopy pass each block on:
 * straight to standard output when expanding, or into a writer on a spool file otherwise. In the
 * second case the writer is closed first, and CopyToStandardOutput then sends the finished file.
 */
#include "cli/StreamTranscode.h"

#include "codec/BlockCopy.h"
#include "codec/CompressedFileFactory.h"
#include "platform/StdStream.h"
#include "transcode/TranscodeProgress.h"
#include "transcode/TranscodeSource.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// As the transcoder's blocks: any split gives the same payload.
constexpr UINT STREAM_BLOCK_SIZE = 1u << 20;

// Always returns FALSE, so a caller can record the failure and return in one statement. A null
// path becomes an empty one, which tells a standard stream apart from a file.
BOOL Fail(TranscodeResult& result, TranscodeFailure nFailure, const WCHAR* pszPath, long lOsError)
{
    result.nFailure = nFailure;
    result.strPath = pszPath ? pszPath : TZTEXT("");
    result.lOsError = lOsError;
    return FALSE;
}

void Progress(CTranscodeProgress* pProgress, uint64_t nDone, uint64_t nTotal)
{
    if (pProgress)
        pProgress->OnTranscodeProgress(nDone, nTotal);
}

// Copies the file onto standard output.
BOOL CopyToStandardOutput(const WCHAR* pszPath, std::vector<BYTE>& block, TranscodeResult& result)
{
    CFile file;
    CFileException error;
    // The file read here is the tool's own spool, so trouble opening or reading it is reported as
    // TRANSCODE_WRITE, a failure on the way to the target and not of the user's source.
    if (!file.Open(pszPath, CFile::modeRead, &error))
        return Fail(result, TRANSCODE_WRITE, pszPath, error.m_lOsError);
    for (;;) {
        UINT nGot;
        try {
            nGot = file.Read(block.data(), (UINT)block.size());
        } catch (const CFileException& e) {
            return Fail(result, TRANSCODE_WRITE, pszPath, e.m_lOsError);
        }
        if (nGot == 0)
            return TRUE;
        long lError = 0;
        if (!TzWriteStdout(block.data(), nGot, &lError))
            return Fail(result, TRANSCODE_WRITE, nullptr, lError);
        result.nTargetBytes += nGot;
    }
}

// Blocks from the reader go to the writer of the spool, or straight onto
// standard output when expanding.
class CStreamCopy : public CBlockCopy {
public:
    CStreamCopy(std::vector<BYTE>& block, CCompressedFile* pWriter, UINT nTotal, CTranscodeProgress* pProgress)
        : m_block(block), m_pWriter(pWriter), m_nTotal(nTotal), m_pProgress(pProgress)
    {
    }

protected:
    // The size asked for is ignored: the block has STREAM_BLOCK_SIZE bytes, and Run is given that
    // same limit.
    BYTE* NextBlock(UINT) override { return m_block.data(); }
    // Without a writer the block goes to standard output, and a failed write is thrown with its
    // system error, as the method returns nothing. m_nDone does not hold this block yet, so its
    // count is added for the progress.
    void TakeBlock(const BYTE* pData, UINT nCount) override
    {
        long lError = 0;
        if (m_pWriter)
            m_pWriter->WriteData(pData, nCount);
        else if (!TzWriteStdout(pData, nCount, &lError))
            throw CFileException(CFileException::genericException, lError, nullptr);
        Progress(m_pProgress, m_nDone + nCount, m_nTotal);
    }

private:
    std::vector<BYTE>& m_block;
    CCompressedFile* m_pWriter;
    UINT m_nTotal;
    CTranscodeProgress* m_pProgress;
};

} // namespace

BOOL SpoolStandardInput(CSpoolFile& spool, TranscodeResult* pResult, CTranscodeProgress* pProgress)
{
    TranscodeResult& result = *pResult;
    CFileException error;
    if (!spool.Create(&error))
        return Fail(result, TRANSCODE_OPEN_TARGET, CSpoolFile::Folder().c_str(), error.m_lOsError);
    CFile file;
    if (!file.Open(spool.GetPath(), CFile::modeCreate | CFile::modeWrite, &error))
        return Fail(result, TRANSCODE_OPEN_TARGET, CSpoolFile::Folder().c_str(), error.m_lOsError);
    std::vector<BYTE> block(STREAM_BLOCK_SIZE);
    uint64_t nTotal = 0;
    for (;;) {
        long lError = 0;
        const long nGot = TzReadStdin(block.data(), (UINT)block.size(), &lError);
        if (nGot < 0)
            return Fail(result, TRANSCODE_READ, nullptr, lError);
        // A read may bring less than a full block, as pipes do; only 0 is the end.
        if (nGot == 0)
            break;
        try {
            file.Write(block.data(), (UINT)nGot);
        } catch (const CFileException& e) {
            return Fail(result, TRANSCODE_WRITE, CSpoolFile::Folder().c_str(), e.m_lOsError);
        }
        nTotal += (uint64_t)nGot;
        Progress(pProgress, nTotal, 0);
    }
    try {
        // Closed explicitly so that an error which shows only on closing is still reported;
        // nSourceBytes is set after that.
        file.Close();
    } catch (const CFileException& e) {
        return Fail(result, TRANSCODE_WRITE, CSpoolFile::Folder().c_str(), e.m_lOsError);
    }
    result.nSourceBytes = nTotal;
    return TRUE;
}

BOOL TranscodeToStandardOutput(const WCHAR* pszSource, int nType, TranscodeResult* pResult,
                               CTranscodeProgress* pProgress)
{
    TranscodeResult& result = *pResult;
    std::unique_ptr<CCompressedFile> reader = OpenTranscodeSource(pszSource, result);
    if (!reader)
        return FALSE;
    CFileException error;
    std::vector<BYTE> block(STREAM_BLOCK_SIZE);
    // Declared before the writer, so on an early return the writer is destroyed first and the
    // spool after it.
    CSpoolFile spool;
    std::unique_ptr<CCompressedFile> writer;
    if (nType != COMPRESS_NONE) {
        writer.reset(CreateCompressedFile(nullptr, nullptr, nType));
        if (!writer)
            return Fail(result, TRANSCODE_NO_MEMORY, nullptr, 0);
        if (!spool.Create(&error) || !writer->Open(spool.GetPath(), CFile::modeCreate | CFile::modeWrite, &error))
            return Fail(result, TRANSCODE_OPEN_TARGET, CSpoolFile::Folder().c_str(), error.m_lOsError);
    }

    const UINT nSize = reader->m_nUncompressedSize;
    CStreamCopy copy(block, writer.get(), nSize, pProgress);
    const int nCopied = copy.Run(*reader, nSize, STREAM_BLOCK_SIZE);
    result.nDataBytes = copy.m_nDone;
    // When expanding, the data is the output. Otherwise CopyToStandardOutput counts nTargetBytes,
    // which then includes the container's header.
    if (!writer)
        result.nTargetBytes = copy.m_nDone;
    if (nCopied == COMPRESS_COPY_WRITE_ERROR)
        return Fail(result, TRANSCODE_WRITE, writer ? CSpoolFile::Folder().c_str() : nullptr, copy.m_lOsError);
    if (nCopied != COMPRESS_COPY_DONE)
        return Fail(result, TRANSCODE_READ, pszSource, copy.m_lOsError);
    reader.reset();
    if (!writer)
        return TRUE;
    try {
        writer->Close();
    } catch (const CFileException& e) {
        return Fail(result, TRANSCODE_WRITE, CSpoolFile::Folder().c_str(), e.m_lOsError);
    }
    writer.reset();
    return CopyToStandardOutput(spool.GetPath(), block, result);
}
