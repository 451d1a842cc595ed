#include "transcode/Transcode.h"

#include "codec/BlockCopy.h"
#include "codec/LzwParallel.h"
#include "codec/CompressedFileFactory.h"
#include "transcode/ArchiveComparison.h"
#include "transcode/TranscodeControl.h"
#include "transcode/TranscodeSource.h"
#include "platform/FileSystem.h"
#include "platform/GlobalMemory.h"
#include "platform/PendingFile.h"
#include "platform/System.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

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
    CTranscodeCopy(BYTE* pBlock, CCompressedFile& writer, UINT nTotal, CTranscodeControl& control)
        : m_pBlock(pBlock), m_writer(writer), m_nTotal(nTotal), m_control(control)
    {
    }

protected:
    bool IsStopRequested() override { return m_control.IsStopRequested(); }
    BYTE* NextBlock(UINT) override { return m_pBlock; }
    void TakeBlock(const BYTE* pData, UINT nCount) override
    {
        m_writer.WriteData(pData, nCount);
        m_control.OnProgress(m_nDone + nCount, m_nTotal);
    }

private:
    BYTE* m_pBlock;
    CCompressedFile& m_writer;
    UINT m_nTotal;
    CTranscodeControl& m_control;
};

// Temporary names made by this process so far.
std::atomic<unsigned> g_nTempCount {0};

// A temporary name's tag, as TranscodeTempPath writes it: ".xxxxxxxx-xxxxxxxx".
constexpr size_t TRANSCODE_TAG_CHARS = 18;

bool IsTempTag(const WCHAR* p)
{
    for (size_t i = 0; i < TRANSCODE_TAG_CHARS; ++i) {
        const WCHAR c = p[i];
        if (!(i == 0 ? c == '.' : i == 9 ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Tries of an exclusive creation before giving up: each takes a fresh name,
// and a name is taken only by a writer of another host with the same
// process number, or by a hand that made it.
constexpr int TRANSCODE_CREATE_TRIES = 16;

// The temporary file of one call: removed however the call ends, unless it
// was moved into place, and only while it is still the file created.
class CTempFile {
public:
    CTempFile() = default;
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    ~CTempFile() { Remove(); }

    // The file is created under m_strPath and open in file.
    void Created(const CFile& file)
    {
        if (m_bCreated)
            return;
        m_bCreated = true;
        m_bKnown = file.GetInfo(&m_info) != FALSE;
        m_nPendingSlot = TzNotePendingFile(m_strPath.c_str());
    }
    // The file was moved into place: nothing is left to remove.
    void Placed()
    {
        m_bCreated = false;
        TzForgetPendingFile(m_nPendingSlot);
        m_nPendingSlot = -1;
    }
    // Every handle on the file must be closed (Windows cannot remove it otherwise).
    void Remove()
    {
        if (!m_bCreated)
            return;
        m_bCreated = false;
        TzFileInfo now;
        if (!m_bKnown || (TzGetFileInfo(m_strPath.c_str(), &now, FALSE) && TzSameFile(now, m_info)))
            TzDeleteFile(m_strPath.c_str());
        TzForgetPendingFile(m_nPendingSlot);
        m_nPendingSlot = -1;
    }

    TzString m_strPath;

private:
    bool m_bCreated = false;
    bool m_bKnown = false;
    TzFileInfo m_info;
    int m_nPendingSlot = -1;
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

const WCHAR TRANSCODE_TEMP_SUFFIX[] = TZTEXT(".tarnzip-partial");

TzString TranscodeTempPath(const WCHAR* pszTarget)
{
    WCHAR szTag[32];
    TzFormat(szTag, 32, ".%08x-%08x", (unsigned)TzProcessId(), g_nTempCount.fetch_add(1) + 1);
    return TzString(pszTarget ? pszTarget : TZTEXT("")) + szTag + TRANSCODE_TEMP_SUFFIX;
}

BOOL TranscodeTempTarget(const WCHAR* pszName, TzString* pTarget)
{
    const TzString name(pszName ? pszName : TZTEXT(""));
    const size_t nSuffix = TzStrLen(TRANSCODE_TEMP_SUFFIX);
    if (name.size() <= nSuffix || name.compare(name.size() - nSuffix, nSuffix, TRANSCODE_TEMP_SUFFIX) != 0)
        return FALSE;
    TzString stem = name.substr(0, name.size() - nSuffix);
    if (stem.size() > TRANSCODE_TAG_CHARS && IsTempTag(stem.c_str() + stem.size() - TRANSCODE_TAG_CHARS))
        stem.resize(stem.size() - TRANSCODE_TAG_CHARS);
    *pTarget = stem;
    return TRUE;
}

static BOOL Transcode(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult& result, UINT nThreads,
                      TranscodeReplace nReplace, CTranscodeControl& control)
{
    // Declared first, so that it goes last: every handle on the temporary
    // file is closed before it is removed.
    CTempFile temp;

    std::unique_ptr<CCompressedFile> reader = OpenTranscodeSource(pszSource, result);
    if (!reader)
        return FALSE;
    const UINT nSize = reader->m_nUncompressedSize;
    // Only a regular file is replaced; a link is replaced as a name. A
    // device, pipe or folder under the name stays as it is.
    TzFileInfo existing;
    if (TzGetFileInfo(pszTarget, &existing, FALSE) && existing.nKind != TZ_FILE_REGULAR &&
        existing.nKind != TZ_FILE_LINK)
        return Fail(result, TRANSCODE_OPEN_TARGET, pszTarget, TZ_ERROR_NOT_A_FILE);

    GlobalBlock block;
    block.hMem = GlobalAlloc(GMEM_FIXED, TRANSCODE_BLOCK_SIZE);
    if (!block.hMem)
        return Fail(result, TRANSCODE_NO_MEMORY, pszSource, 0);
    block.pData = static_cast<BYTE*>(GlobalLock(block.hMem));

    std::unique_ptr<CCompressedFile> writer(CreateCompressedFile(nullptr, NullProgressProc, nType));
    if (!writer)
        return Fail(result, TRANSCODE_NO_MEMORY, pszTarget, 0);
    // A second handle on the temporary file, for what follows the writer's
    // Close: the file is never reopened by its name.
    std::unique_ptr<CFile> finished;
    auto abandon = [&](TranscodeFailure nFailure, const WCHAR* pszPath, long lOsError) {
        writer.reset();
        finished.reset();
        temp.Remove();
        return Fail(result, nFailure, pszPath, lOsError);
    };

    CFileException error;
    // A signal that ends the tool meets the temporary file noted or not yet
    // made; it is taken once the creation is over.
    std::optional<CPendingFileCreation> creating(std::in_place);
    try {
        BOOL bOpen = FALSE;
        for (int nTry = 0; !bOpen && nTry < TRANSCODE_CREATE_TRIES; ++nTry) {
            temp.m_strPath = TranscodeTempPath(pszTarget);
            error = CFileException();
            // Open writes the header: a full disk raises once the file exists.
            bOpen = writer->Open(temp.m_strPath.c_str(), CFile::modeCreate | CFile::modeNoReplace | CFile::modeWrite,
                                 &error);
            if (bOpen)
                temp.Created(*writer);
            if (!bOpen && !TzIsExistsError(error.m_lOsError))
                break;
        }
        if (!bOpen)
            return abandon(TRANSCODE_OPEN_TARGET, pszTarget, error.m_lOsError);
        finished.reset(writer->Duplicate());
    } catch (const CFileException& e) {
        if (writer->IsOpen())
            temp.Created(*writer);
        return abandon(TRANSCODE_WRITE, pszTarget, e.m_lOsError);
    }
    creating.reset();

    int nCopied;
    long lOsError;
    bool bInRuns = false;
    if (nThreads > 1 && reader->m_nCompressionType == COMPRESS_LZW && nType == COMPRESS_NONE) {
        // The plain writer's own file takes the runs at their places. The
        // threads write in no set order: progress is told once, at the end.
        CTranscodeParallel expand(control);
        nCopied = expand.Run(*reader, nSize, *writer, nThreads);
        result.nDataBytes = expand.m_nDone;
        lOsError = expand.m_lOsError;
        bInRuns = expand.m_bParallel;
        if (nCopied == COMPRESS_COPY_DONE)
            control.OnProgress(nSize, nSize);
    } else {
        CTranscodeCopy copy(block.pData, *writer, nSize, control);
        nCopied = copy.Run(*reader, nSize, TRANSCODE_BLOCK_SIZE);
        result.nDataBytes = copy.m_nDone;
        lOsError = copy.m_lOsError;
    }
    switch (nCopied) {
    case COMPRESS_COPY_DONE:
        break;
    case COMPRESS_COPY_STOPPED:
        return abandon(TRANSCODE_STOPPED, pszTarget, 0);
    case COMPRESS_COPY_WRITE_ERROR:
        return abandon(TRANSCODE_WRITE, pszTarget, lOsError);
    default:
        // A failing source, or one that holds less than its header claims:
        // what it lacks would be written as garbage.
        return abandon(TRANSCODE_READ, pszSource, lOsError);
    }
    // The reader stands where the declared data ends: the rest of what
    // tarnzip test looks at is a few bits from here and the file's length.
    if (IsCompressedType(reader->m_nCompressionType) && !bInRuns) {
        result.sourceCheck.Finish(*reader, result.nSourceBytes);
        result.bSourceChecked = true;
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
        result.nTargetBytes = finished->GetLength();
        finished->CopyAttributes(result.sourceInfo);
        // The data must be on the disk before the name points at it.
        finished->Flush();
        finished->Close();
        finished.reset();
    } catch (const CFileException& e) {
        return abandon(TRANSCODE_WRITE, pszTarget, e.m_lOsError);
    }
    if (nReplace == TRANSCODE_NO_REPLACE) {
        if (!TzRenameNoReplace(temp.m_strPath.c_str(), pszTarget)) {
            const long lRenameError = TzLastOsError();
            if (TzIsExistsError(lRenameError))
                return abandon(TRANSCODE_TARGET_EXISTS, pszTarget, 0);
            return abandon(TRANSCODE_WRITE, pszTarget, lRenameError);
        }
    } else if (!TzReplaceFile(temp.m_strPath.c_str(), pszTarget)) {
        return abandon(TRANSCODE_WRITE, pszTarget, TzLastOsError());
    }
    temp.Placed();
    return TRUE;
}

BOOL TranscodeFileEx(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult* pResult, UINT nThreads,
                     TranscodeReplace nReplace, CTranscodeControl* pControl)
{
    TranscodeResult localResult;
    TranscodeResult& result = pResult ? *pResult : localResult;
    result = TranscodeResult();
    try {
        return Transcode(pszSource, pszTarget, nType, result, nThreads, nReplace, TranscodeControlOf(pControl));
    } catch (...) {
        // Only memory can run out here; the codecs' file errors are taken
        // care of where they arise, and the partial file is gone with the call.
        return Fail(result, TRANSCODE_NO_MEMORY, pszTarget, 0);
    }
}

TranscodeArchiveVerdict TranscodeCompareArchive(const WCHAR* pszArchive, const WCHAR* pszPlain)
{
    try {
        CArchiveComparison comparison;
        if (!comparison.OpenPlain(pszPlain))
            return TRANSCODE_ARCHIVE_UNUSABLE;
        // The header tells an archive that holds less at once; it is not
        // expanded for that.
        BYTE header[COMPRESS_HEADER_SIZE];
        CFile archive;
        if (!archive.Open(pszArchive, CFile::modeRead))
            return TRANSCODE_ARCHIVE_UNUSABLE;
        const UINT nGot = archive.Read(header, COMPRESS_HEADER_SIZE);
        archive.Close();
        if (nGot < COMPRESS_HEADER_SIZE || !IsCompressedType(DetectCompressionTypeOfData(header, nGot)))
            return TRANSCODE_ARCHIVE_UNUSABLE;
        UINT nHeld, nPayload;
        CContainerHeader::LoadCounters(header + COMPRESS_MAGIC_SIZE, 8, nHeld, nPayload);
        if (nHeld < comparison.m_nPlainBytes)
            return TRANSCODE_ARCHIVE_LESS;
        // Whole as tarnzip test sees it, and compared on the way.
        if (comparison.Run(pszArchive) != CONTAINER_WHOLE || comparison.m_bPlainFailed)
            return TRANSCODE_ARCHIVE_UNUSABLE;
        return nHeld > comparison.m_nPlainBytes ? TRANSCODE_ARCHIVE_MORE
               : comparison.IsSame()            ? TRANSCODE_ARCHIVE_SAME
                                                : TRANSCODE_ARCHIVE_OTHER;
    } catch (...) {
        return TRANSCODE_ARCHIVE_UNUSABLE;
    }
}
