#include "history/HistoryVerify.h"

#include "codec/CompressionTypes.h"
#include "platform/CriticalSection.h"
#include "platform/File.h"
#include "platform/System.h"
#include "platform/WinThread.h"

#include <algorithm>
#include <new>

namespace {

// Reads a whole file; FALSE with the system's reason.
BOOL ReadArchive(const TzString& path, std::vector<BYTE>* pData, long* plOsError)
{
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead, &error)) {
        *plOsError = error.m_lOsError;
        return FALSE;
    }
    try {
        const ULONGLONG nLength = file.GetLength();
        // A container names 32-bit sizes: a longer file is not one of ours,
        // and its first bytes tell as much.
        const size_t nWant = (size_t)std::min<ULONGLONG>(nLength, 0xFFFFFFFFull + COMPRESS_HEADER_SIZE + 1);
        pData->resize(nWant);
        size_t nDone = 0;
        while (nDone < nWant) {
            const UINT nGot = file.Read(pData->data() + nDone, (UINT)std::min<size_t>(nWant - nDone, 1u << 24));
            if (nGot == 0)
                break;
            nDone += nGot;
        }
        pData->resize(nDone);
        file.Close();
    } catch (const CFileException& e) {
        *plOsError = e.m_lOsError;
        return FALSE;
    }
    return TRUE;
}

// Compares the expanded data with the history file as it comes.
struct CPlainComparison {
    CFile file;
    std::vector<BYTE> buffer;
    uint64_t nOffset = 0;
    bool bDiffers = false;
    bool bFailed = false;
    long lOsError = 0;
    uint64_t nDifferAt = 0;

    static bool Compare(const BYTE* pData, size_t nCount, void* pContext)
    {
        CPlainComparison& self = *static_cast<CPlainComparison*>(pContext);
        if (self.bDiffers || self.bFailed)
            return true; // the archive's test goes on to its end
        self.buffer.resize(nCount);
        size_t nGot = 0;
        try {
            while (nGot < nCount) {
                const UINT n = self.file.Read(self.buffer.data() + nGot, (UINT)(nCount - nGot));
                if (n == 0)
                    break;
                nGot += n;
            }
        } catch (const CFileException& e) {
            self.bFailed = true;
            self.lOsError = e.m_lOsError;
            return true;
        }
        const size_t nSame = (size_t)(std::mismatch(pData, pData + nGot, self.buffer.data()).first - pData);
        if (nSame < nCount) {
            self.bDiffers = true;
            self.nDifferAt = self.nOffset + nSame;
        }
        self.nOffset += nCount;
        return true;
    }
};

void Unreadable(HistoryVerifyItem& item, const TzString& path, long lOsError)
{
    item.nOutcome = HISTORY_VERIFY_UNREADABLE;
    item.strPath = path;
    item.lOsError = lOsError;
}

void VerifyItem(const TzString& folder, HistoryVerifyItem& item, HISTORY_ARCHIVE_CHECK pfnCheck)
{
    const TzString archivePath = folder + item.strArchive;
    std::vector<BYTE> archive;
    long lOsError = 0;
    if (!ReadArchive(archivePath, &archive, &lOsError))
        return Unreadable(item, archivePath, lOsError);
    item.nArchiveBytes = archive.size();

    // The data can match only when the sizes do, which the header tells
    // before anything is expanded: otherwise the history file is not read.
    CPlainComparison plain;
    bool bCompare = false;
    if (!item.strPlain.empty()) {
        const TzString plainPath = folder + item.strPlain;
        CFileException error;
        if (!plain.file.Open(plainPath.c_str(), CFile::modeRead, &error))
            return Unreadable(item, plainPath, error.m_lOsError);
        try {
            item.nPlainBytes = plain.file.GetLength();
        } catch (const CFileException& e) {
            return Unreadable(item, plainPath, e.m_lOsError);
        }
        // The header's data size, little-endian after the magic.
        uint64_t nDataBytes = 0;
        if (archive.size() >= COMPRESS_HEADER_SIZE)
            for (int i = 3; i >= 0; --i)
                nDataBytes = (nDataBytes << 8) | archive[COMPRESS_MAGIC_SIZE + i];
        bCompare = nDataBytes == item.nPlainBytes;
    }

    const BOOL bWhole = pfnCheck(archive.data(), archive.size(), bCompare ? CPlainComparison::Compare : nullptr,
                                 &plain, &item.check);
    if (!bWhole) {
        item.nOutcome = HISTORY_VERIFY_DAMAGED;
        return;
    }
    if (item.strPlain.empty())
        return;
    if (plain.bFailed)
        return Unreadable(item, folder + item.strPlain, plain.lOsError);
    if (!bCompare) {
        item.nOutcome = HISTORY_VERIFY_STALE;
        item.nDifferAt = std::min<uint64_t>(item.check.nExpanded, item.nPlainBytes);
    } else if (plain.bDiffers) {
        item.nOutcome = HISTORY_VERIFY_STALE;
        item.nDifferAt = plain.nDifferAt;
    }
}

// The items in order; each is taken by exactly one thread.
class CVerifyWork {
public:
    CVerifyWork(const TzString& folder, std::vector<HistoryVerifyItem>& items, const HistoryVerifyOptions& options)
        : m_folder(folder), m_items(items), m_options(options)
    {
    }

    void Work()
    {
        for (;;) {
            size_t nItem;
            {
                CSingleLock lock(m_lock);
                if (m_nNext >= m_items.size())
                    return;
                nItem = m_nNext++;
            }
            HistoryVerifyItem& item = m_items[nItem];
            try {
                VerifyItem(m_folder, item, m_options.pfnCheck);
            } catch (const std::bad_alloc&) {
                item.nOutcome = HISTORY_VERIFY_DAMAGED;
                item.check.nFault = ARCHIVE_NO_MEMORY;
            }
            CSingleLock lock(m_lock);
            ++m_nDone;
            m_nBytes += item.nArchiveBytes + (item.strPlain.empty() ? 0 : item.nPlainBytes);
            if (m_options.pfnProgress)
                m_options.pfnProgress(m_nDone, m_items.size(), m_nBytes, m_options.pProgressContext);
        }
    }

    static UINT WorkerProc(LPVOID pParam)
    {
        static_cast<CVerifyWork*>(pParam)->Work();
        return 0;
    }

private:
    const TzString& m_folder;
    std::vector<HistoryVerifyItem>& m_items;
    const HistoryVerifyOptions& m_options;
    CCriticalSection m_lock;
    size_t m_nNext = 0;
    size_t m_nDone = 0;
    uint64_t m_nBytes = 0;
};

} // namespace

std::vector<HistoryVerifyItem> PlanHistoryVerify(const CHistoryFolder& folder)
{
    std::vector<HistoryVerifyItem> items;
    for (const HistoryGroupDays& group : folder.GetGroups())
        for (int i = 0; i < (int)group.days.size(); ++i) {
            const HistoryDayFiles& day = group.days[i];
            if (!day.bCompressed)
                continue;
            HistoryVerifyItem item;
            item.nGroup = group.nGroup;
            item.date = folder.GetDayDate(i);
            item.strArchive = day.strCompressedName;
            item.strPlain = day.strPlainName;
            item.nArchiveBytes = day.nCompressedBytes;
            item.nPlainBytes = day.nPlainBytes;
            items.push_back(std::move(item));
        }
    return items;
}

size_t RunHistoryVerify(const WCHAR* pszFolder, std::vector<HistoryVerifyItem>& items,
                        const HistoryVerifyOptions& options)
{
    TzString folder = pszFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += TZ_PATH_SEPARATOR;
    HistoryVerifyOptions resolved = options;
    if (!resolved.pfnCheck)
        resolved.pfnCheck = CheckArchiveData;
    const UINT nJobs = options.nJobs ? options.nJobs : TzProcessorCount();

    CVerifyWork work(folder, items, resolved);
    // The calling thread is one of the nJobs.
    TzRunOnThreads(CVerifyWork::WorkerProc, &work, (UINT)std::min<size_t>(nJobs, items.size()));
    return (size_t)std::count_if(items.begin(), items.end(),
                                 [](const HistoryVerifyItem& item) { return item.nOutcome != HISTORY_VERIFY_WHOLE; });
}
