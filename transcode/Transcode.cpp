#include "transcode/Transcode.h"

#include "codec/BlockCopy.h"
#include "codec/CompressedFileFactory.h"
#include "transcode/JobStop.h"
#include "transcode/TranscodeProgress.h"
#include "transcode/TranscodeSource.h"
#include "platform/FileSystem.h"
#include "platform/GlobalMemory.h"

#include <algorithm>
#include <memory>

namespace {

// Data moves in blocks of this size, so a file of any size needs no more
// memory than one block; the output is the same as for one call.
constexpr UINT TRANSCODE_BLOCK_SIZE = 1u << 20;

void NullProgressProc(UINT) {}

struct GlobalBlock {
    HGLOBAL hMem = nullptr;
    BYTE* pData = nullptr;
    ~GlobalBlock()
    {
        if (hMem) {
            GlobalUnlock(hMem);
            GlobalFree(hMem);
        }
    }
};

// Blocks go from the reader into the one block and on to the writer; the
// job's stop is asked for before each.
class CTranscodeCopy : public CBlockCopy {
public:
    CTranscodeCopy(BYTE* pBlock, CCompressedFile& writer, UINT nTotal)
        : m_pBlock(pBlock), m_writer(writer), m_nTotal(nTotal)
    {
    }

protected:
    bool IsStopRequested() override { return IsJobStopRequested(); }
    BYTE* NextBlock(UINT) override { return m_pBlock; }
    void TakeBlock(const BYTE* pData, UINT nCount) override
    {
        m_writer.WriteData(pData, nCount);
        ReportTranscodeProgress(m_nDone + nCount, m_nTotal);
    }

private:
    BYTE* m_pBlock;
    CCompressedFile& m_writer;
    UINT m_nTotal;
};

BOOL Fail(TranscodeResult& result, TranscodeFailure nFailure, const WCHAR* pszPath, long lOsError)
{
    result.nFailure = nFailure;
    result.strPath = pszPath ? pszPath : TZTEXT("");
    result.lOsError = lOsError;
    return FALSE;
}

} // namespace

const WCHAR* TranscodeMessage(TranscodeFailure nFailure)
{
    switch (nFailure) {
    case TRANSCODE_OK:
        return TZTEXT("");
    case TRANSCODE_NO_READER:
        return TZTEXT("Could not create File class!");
    case TRANSCODE_OPEN_SOURCE:
        return TZTEXT("Couldn't open file!");
    case TRANSCODE_NO_MEMORY:
        return TZTEXT("Couldn't create!");
    case TRANSCODE_OPEN_TARGET:
        return TZTEXT("Couldn't open!");
    case TRANSCODE_READ:
        return TZTEXT("Couldn't read file!");
    case TRANSCODE_WRITE:
        return TZTEXT("Couldn't write file!");
    case TRANSCODE_STOPPED:
        return TZTEXT("");
    }
    return TZTEXT("");
}

TzString TranscodeTempPath(const WCHAR* pszTarget)
{
    return TzString(pszTarget ? pszTarget : TZTEXT("")) + TZTEXT(".tarnzip-partial");
}

static BOOL Transcode(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult& result)
{
    std::unique_ptr<CCompressedFile> reader = OpenTranscodeSource(pszSource, result);
    if (!reader)
        return FALSE;
    const UINT nSize = reader->m_nUncompressedSize;

    GlobalBlock block;
    block.hMem = GlobalAlloc(GMEM_FIXED, TRANSCODE_BLOCK_SIZE);
    if (!block.hMem)
        return Fail(result, TRANSCODE_NO_MEMORY, pszSource, 0);
    block.pData = static_cast<BYTE*>(GlobalLock(block.hMem));

    std::unique_ptr<CCompressedFile> writer(CreateCompressedFile(nullptr, NullProgressProc, nType));
    if (!writer)
        return Fail(result, TRANSCODE_NO_MEMORY, pszTarget, 0);
    const TzString strTemp = TranscodeTempPath(pszTarget);
    CFileException error;
    if (!writer->Open(strTemp.c_str(), CFile::modeCreate | CFile::modeWrite, &error))
        return Fail(result, TRANSCODE_OPEN_TARGET, pszTarget, error.m_lOsError);

    // From here on a failure removes the partial file.
    auto abandon = [&](TranscodeFailure nFailure, const WCHAR* pszPath, long lOsError) {
        writer.reset();
        TzDeleteFile(strTemp.c_str());
        return Fail(result, nFailure, pszPath, lOsError);
    };

    CTranscodeCopy copy(block.pData, *writer, nSize);
    const int nCopied = copy.Run(*reader, nSize, TRANSCODE_BLOCK_SIZE);
    result.nDataBytes = copy.m_nDone;
    switch (nCopied) {
    case COMPRESS_COPY_DONE:
        break;
    case COMPRESS_COPY_STOPPED:
        return abandon(TRANSCODE_STOPPED, pszTarget, 0);
    case COMPRESS_COPY_WRITE_ERROR:
        return abandon(TRANSCODE_WRITE, pszTarget, copy.m_lOsError);
    default:
        // A failing source, or one that holds less than its header claims:
        // what it lacks would be written as garbage.
        return abandon(TRANSCODE_READ, pszSource, copy.m_lOsError);
    }
    try {
        reader->Close();
    } catch (const CFileException&) {
        // Everything wanted has been read; closing a reader loses nothing.
    }
    reader.reset();

    try {
        writer->Close();
        writer.reset();
        // The data must be on the disk before the name points at it.
        CFile file;
        if (!file.Open(strTemp.c_str(), CFile::modeWrite, &error))
            throw error;
        result.nTargetBytes = file.GetLength();
        file.Flush();
        file.Close();
    } catch (const CFileException& e) {
        return abandon(TRANSCODE_WRITE, pszTarget, e.m_lOsError);
    }
    if (!TzReplaceFile(strTemp.c_str(), pszTarget))
        return abandon(TRANSCODE_WRITE, pszTarget, TzLastOsError());
    return TRUE;
}

BOOL TranscodeFileEx(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult* pResult)
{
    TranscodeResult localResult;
    TranscodeResult& result = pResult ? *pResult : localResult;
    result = TranscodeResult();
    try {
        return Transcode(pszSource, pszTarget, nType, result);
    } catch (...) {
        // Only memory can run out here; the codecs' file errors are taken
        // care of where they arise. A partial file may not stay behind.
        TzDeleteFile(TranscodeTempPath(pszTarget).c_str());
        return Fail(result, TRANSCODE_NO_MEMORY, pszTarget, 0);
    }
}
