#include "transcode/Transcode.h"

#include "codec/BlockCopy.h"
#include "codec/LzwParallel.h"
#include "codec/CompressedFileFactory.h"
#include "transcode/ArchiveComparison.h"
#include "transcode/TranscodeControl.h"
#include "transcode/TranscodeSource.h"
#include "transcode/TranscodeTarget.h"
#include "platform/FileSystem.h"
#include "platform/GlobalMemory.h"
#include "platform/System.h"

#include <algorithm>
#include <memory>

namespace {

// Data moves in blocks of this size, so a file of any size needs no more
// memory than one block; the output is the same as for one call.
constexpr UINT TRANSCODE_BLOCK_SIZE = 1u << 20;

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

// Blocks go from the source's reader into the one block (or straight into
// a destination in memory) and on to the target; the call's stop is asked
// for before each.
class CTranscodeCopy : public CBlockCopy {
public:
    CTranscodeCopy(BYTE* pBlock, CTranscodeTarget& target, UINT nTotal, CTranscodeControl& control)
        : m_pBlock(pBlock), m_target(target), m_nTotal(nTotal), m_control(control)
    {
    }

protected:
    bool IsStopRequested() override { return m_control.IsStopRequested(); }
    BYTE* NextBlock(UINT nCount) override
    {
        BYTE* pRoom = m_target.Room(nCount);
        return pRoom ? pRoom : m_pBlock;
    }
    void TakeBlock(const BYTE* pData, UINT nCount) override
    {
        m_target.Write(pData, nCount);
        m_control.OnProgress(m_nDone + nCount, m_nTotal);
    }

private:
    BYTE* m_pBlock;
    CTranscodeTarget& m_target;
    UINT m_nTotal;
    CTranscodeControl& m_control;
};

// The parallel expansion, stopping where the call's control asks for it.
class CTranscodeParallel : public CLzwParallel {
public:
    explicit CTranscodeParallel(const CTranscodeControl& control) : m_control(control) {}

protected:
    bool IsStopRequested() override { return m_control.IsStopRequested(); }

private:
    const CTranscodeControl& m_control;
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
    case TRANSCODE_TARGET_EXISTS:
        return TZTEXT("exists; not replaced");
    }
    return TZTEXT("");
}

namespace {

// The steps of one transcoding, whatever its source and target.

// A destination name that is there already must be a regular file, or a
// link (replaced as a name); a device, pipe or folder stays as it is.
BOOL CheckTargetName(const WCHAR* pszTarget, TranscodeResult& result)
{
    TzFileInfo existing;
    if (TzGetFileInfo(pszTarget, &existing, FALSE) && existing.nKind != TZ_FILE_REGULAR &&
        existing.nKind != TZ_FILE_LINK)
        return Fail(result, TRANSCODE_OPEN_TARGET, pszTarget, TZ_ERROR_NOT_A_FILE);
    return TRUE;
}

// Moves the source's data into the target: the one loop, or the parallel
// expansion when an LZW source goes into a plain file on several threads.
// COMPRESS_COPY_* as the loop ends.
int CopyData(CTranscodeSource& source, CTranscodeTarget& target, UINT nThreads, CTranscodeControl& control,
             TranscodeResult& result, long* plOsError)
{
    const UINT nSize = source.DataSize();
    if (!source.HasReader()) {
        // Bytes as they are: handed on in blocks where they stand, so that
        // the target sees the same split as from a file.
        const BYTE* pData = source.Bytes();
        for (UINT nDone = 0; nDone < nSize;) {
            if (control.IsStopRequested())
                return COMPRESS_COPY_STOPPED;
            const UINT nCount = std::min(nSize - nDone, TRANSCODE_BLOCK_SIZE);
            target.Write(pData + nDone, nCount);
            nDone += nCount;
            result.nDataBytes = nDone;
            control.OnProgress(nDone, nSize);
        }
        return COMPRESS_COPY_DONE;
    }
    CCompressedFile& reader = source.Reader();
    CCompressedFile* pFileWriter = target.FileWriter();
    if (nThreads > 1 && pFileWriter && reader.m_nCompressionType == COMPRESS_LZW && target.Type() == COMPRESS_NONE) {
        // The plain writer's own file takes the runs at their places. The
        // threads write in no set order: progress is told once, at the end.
        CTranscodeParallel expand(control);
        const int nCopied = expand.Run(reader, nSize, *pFileWriter, nThreads);
        result.nDataBytes = expand.m_nDone;
        *plOsError = expand.m_lOsError;
        result.bSourceInRuns = expand.m_bParallel;
        if (nCopied == COMPRESS_COPY_DONE)
            control.OnProgress(nSize, nSize);
        return nCopied;
    }
    GlobalBlock block;
    block.hMem = GlobalAlloc(GMEM_FIXED, TRANSCODE_BLOCK_SIZE);
    if (!block.hMem)
        throw std::bad_alloc();
    block.pData = static_cast<BYTE*>(GlobalLock(block.hMem));
    CTranscodeCopy copy(block.pData, target, source.IsPlainStream() ? 0 : nSize, control);
    int nCopied = copy.Run(reader, nSize, TRANSCODE_BLOCK_SIZE);
    result.nDataBytes = copy.m_nDone;
    *plOsError = copy.m_lOsError;
    if (source.IsPlainStream()) {
        // Plain data ends with its stream; one that goes on past the 32-bit
        // counter cannot be held by a container.
        BYTE b;
        if (nCopied == COMPRESS_COPY_SHORT)
            nCopied = COMPRESS_COPY_DONE;
        else if (nCopied == COMPRESS_COPY_DONE && source.Stream()->Peek(&b, 1) == 1)
            return TRANSCODE_COPY_TOO_LARGE;
    }
    return nCopied;
}

// The check tarnzip test makes, on the same pass: the reader stands where
// the declared data ends, and the rest is a few bits from here and the
// file's length. A source read in runs, or a stream, is not checked.
void CheckSource(CTranscodeSource& source, TranscodeResult& result)
{
    if (!source.HasReader() || !source.IsFile() || !IsCompressedType(result.nSourceType) || result.bSourceInRuns)
        return;
    result.sourceCheck.Finish(source.Reader(), result.nSourceBytes);
    result.bSourceChecked = true;
}

// Whether the file read is still as it was opened, by its own handle.
void NoteSourceState(const CTranscodeSource& source, TranscodeResult& result)
{
    TzFileInfo now;
    if (source.GetInfoNow(&now))
        result.bSourceChanged = !TzSameFileState(now, result.sourceInfo);
}

} // namespace

BOOL TranscodeRun(CTranscodeSource& source, CTranscodeTarget& target, const TranscodeRunOptions& options,
                  TranscodeResult& result)
{
    CTranscodeControl& control = TranscodeControlOf(options.pControl);
    long lOsError = 0;
    int nCopied;
    try {
        nCopied = CopyData(source, target, options.nThreads, control, result, &lOsError);
    } catch (const std::bad_alloc&) {
        target.Abandon();
        return Fail(result, TRANSCODE_NO_MEMORY, options.pszSource, 0);
    }
    result.nCopied = nCopied;
    switch (nCopied) {
    case COMPRESS_COPY_DONE:
        break;
    case COMPRESS_COPY_STOPPED:
        target.Abandon();
        return Fail(result, TRANSCODE_STOPPED, options.pszTarget, 0);
    case COMPRESS_COPY_WRITE_ERROR:
        target.Abandon();
        return Fail(result, TRANSCODE_WRITE, options.pszTarget, lOsError);
    case TRANSCODE_COPY_TOO_LARGE:
        target.Abandon();
        return Fail(result, TRANSCODE_NO_MEMORY, options.pszSource, 0);
    default:
        // A failing source, or one that holds less than its header claims:
        // what it lacks would be written as garbage.
        target.Abandon();
        return Fail(result, TRANSCODE_READ, options.pszSource, lOsError);
    }
    CheckSource(source, result);
    NoteSourceState(source, result);
    source.Close();
    TzString strPath;
    const TranscodeFailure nFailure = target.Finish(result.sourceInfo.nKind == TZ_FILE_REGULAR ? &result.sourceInfo
                                                                                               : nullptr,
                                                    options.nReplace, &lOsError, &strPath);
    result.nTargetBytes = target.m_nBytes;
    if (nFailure != TRANSCODE_OK) {
        target.Abandon();
        return Fail(result, nFailure, strPath.empty() ? options.pszTarget : strPath.c_str(), lOsError);
    }
    return TRUE;
}

namespace {

BOOL TranscodeOpened(CTranscodeSource& source, const WCHAR* pszSource, const WCHAR* pszTarget, int nType,
                     TranscodeResult& result, UINT nThreads, TranscodeReplace nReplace, CTranscodeControl* pControl)
{
    if (!CheckTargetName(pszTarget, result))
        return FALSE;
    CTranscodeTarget target;
    long lOsError = 0;
    const TranscodeFailure nCreated = target.CreatePath(pszTarget, nType, &lOsError);
    if (nCreated != TRANSCODE_OK)
        return Fail(result, nCreated, pszTarget, lOsError);
    TranscodeRunOptions options;
    options.nThreads = nThreads;
    options.nReplace = nReplace;
    options.pControl = pControl;
    options.pszSource = pszSource;
    options.pszTarget = pszTarget;
    return TranscodeRun(source, target, options, result);
}

} // namespace

BOOL TranscodeFileEx(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult* pResult, UINT nThreads,
                     TranscodeReplace nReplace, CTranscodeControl* pControl)
{
    TranscodeResult localResult;
    TranscodeResult& result = pResult ? *pResult : localResult;
    result = TranscodeResult();
    try {
        CTranscodeSource source;
        if (!source.OpenPath(pszSource, result))
            return FALSE;
        return TranscodeOpened(source, pszSource, pszTarget, nType, result, nThreads, nReplace, pControl);
    } catch (...) {
        // Only memory can run out here; the codecs' file errors are taken
        // care of where they arise, and the partial file is gone with the call.
        return Fail(result, TRANSCODE_NO_MEMORY, pszTarget, 0);
    }
}

BOOL TranscodeFileFrom(CTranscodeSource& source, const WCHAR* pszSource, const WCHAR* pszTarget, int nType,
                       TranscodeResult& result, UINT nThreads, TranscodeReplace nReplace, CTranscodeControl* pControl)
{
    try {
        return TranscodeOpened(source, pszSource, pszTarget, nType, result, nThreads, nReplace, pControl);
    } catch (...) {
        return Fail(result, TRANSCODE_NO_MEMORY, pszTarget, 0);
    }
}

TranscodeArchiveVerdict TranscodeCompareArchive(const WCHAR* pszArchive, const WCHAR* pszPlain, TzFileInfo* pArchive)
{
    try {
        TzFileInfo before;
        if (!TzGetFileInfo(pszArchive, &before, FALSE))
            return TzPathExists(pszArchive) ? TRANSCODE_ARCHIVE_UNUSABLE : TRANSCODE_ARCHIVE_NONE;
        if (before.nKind != TZ_FILE_REGULAR)
            return TRANSCODE_ARCHIVE_NOT_FILE;
        CArchiveComparison comparison;
        if (!comparison.OpenPlain(pszPlain))
            return TRANSCODE_ARCHIVE_NO_PLAIN;
        // Whole as tarnzip test sees it, whatever its header says it holds,
        // and compared on the way.
        if (comparison.Run(pszArchive) != CONTAINER_WHOLE || comparison.m_bPlainFailed)
            return TRANSCODE_ARCHIVE_UNUSABLE;
        TzFileInfo after;
        if (!TzGetFileInfo(pszArchive, &after, FALSE) || !TzSameFileState(before, after))
            return TRANSCODE_ARCHIVE_CHANGED;
        if (pArchive)
            *pArchive = after;
        return comparison.IsSame()      ? TRANSCODE_ARCHIVE_SAME
               : comparison.HoldsMore() ? TRANSCODE_ARCHIVE_MORE
               : comparison.HoldsLess() ? TRANSCODE_ARCHIVE_LESS
                                        : TRANSCODE_ARCHIVE_OTHER;
    } catch (...) {
        return TRANSCODE_ARCHIVE_UNUSABLE;
    }
}
