/*
 * Tests compressed history files on several threads and sorts each into an outcome.
 * PlanHistoryVerify lists the items; RunHistoryVerify hands that vector to a CVerifyWork, whose
 * threads claim indexes under a lock, run VerifyItem without it, then lock again to count and call
 * back. Results are written into the items in place, so the vector must not be resized during a
 * run.
 */
#include "history/HistoryVerify.h"

#include "platform/CriticalSection.h"
#include "transcode/ArchiveComparison.h"
#include "history/HistoryNames.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FolderListing.h"
#include "platform/System.h"
#include "platform/WinThread.h"

#include <algorithm>

namespace {

void Unreadable(HistoryVerifyItem& item, const TzString& path, long lOsError)
{
    item.nOutcome = HISTORY_VERIFY_UNREADABLE;
    item.strPath = path;
    item.lOsError = lOsError;
}

// The archive is read once: its test hands the expanded data to the
// comparison with the history file.
void VerifyItem(const TzString& folder, HistoryVerifyItem& item)
{
    const TzString archivePath = folder + item.strArchive;
    const TzString plainPath = folder + item.strPlain;
    TzFileInfo archive;
    // The kind is checked before anything opens the name, as opening a pipe can block. A failed
    // query is not reported here: the run below meets the missing or unreadable file itself.
    if (TzGetFileInfo(archivePath.c_str(), &archive, FALSE) && archive.nKind != TZ_FILE_REGULAR) {
        item.nOutcome = HISTORY_VERIFY_NOT_FILE;
        item.nKind = archive.nKind == TZ_FILE_LINK ? TZ_FILE_LINK : TZ_FILE_OTHER;
        return;
    }
    CArchiveComparison comparison;
    // With no history file, plainPath is just the folder and must not be opened. Otherwise the
    // file is opened before Run, which compares while it expands.
    if (!item.strPlain.empty()) {
        if (!comparison.OpenPlain(plainPath.c_str()))
            return Unreadable(item, plainPath, comparison.m_lPlainError);
        item.nPlainBytes = comparison.m_nPlainBytes;
    }
    const ContainerVerdict nVerdict = comparison.Run(archivePath.c_str());
    // Copied before the verdict is judged, so that item.check also tells about an archive that
    // fails.
    item.check = comparison.m_check;
    // Running out of memory says nothing about the archive's data, so it counts as unreadable and
    // not as damaged.
    if (nVerdict == CONTAINER_UNREADABLE || nVerdict == CONTAINER_NO_MEMORY)
        return Unreadable(item, archivePath, item.check.m_lOsError);
    item.nArchiveBytes = item.check.m_nFileBytes;
    if (nVerdict != CONTAINER_WHOLE) {
        item.nOutcome = HISTORY_VERIFY_DAMAGED;
        return;
    }
    if (item.strPlain.empty())
        return;
    // Checked before the comparison's findings: a history file that could not be read through
    // proves neither a match nor a difference.
    if (comparison.m_bPlainFailed)
        return Unreadable(item, plainPath, comparison.m_lPlainError);
    // A differing byte outranks a difference in length. With equal bytes as far as both go, an
    // archive holding 1200 bytes against a history file of 1000 gives HISTORY_VERIFY_MORE; one
    // holding 800 is stale, with nDifferAt 800.
    if (comparison.m_bDiffers) {
        item.nOutcome = HISTORY_VERIFY_STALE;
        item.nDifferAt = comparison.m_nDifferAt;
    } else if (comparison.HoldsMore()) {
        item.nOutcome = HISTORY_VERIFY_MORE;
    } else if (comparison.HoldsLess()) {
        item.nOutcome = HISTORY_VERIFY_STALE;
        item.nDifferAt = item.check.m_nDataBytes;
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
                // Each thread asks pfnStop for itself, under the lock, so the callback must keep
                // answering true once it has. Files already taken are still finished.
                if (m_nNext >= m_items.size() || (m_options.pfnStop && m_options.pfnStop(m_options.pStopContext)))
                    return;
                nItem = m_nNext++;
            }
            HistoryVerifyItem& item = m_items[nItem];
            // Runs without the lock so that files are tested side by side; nItem belongs to this
            // thread alone, so no other one writes to the item.
            VerifyItem(m_folder, item);
            // Held through both callbacks, which keeps their calls and the totals in step; a slow
            // callback therefore holds up threads that want their next file.
            CSingleLock lock(m_lock);
            ++m_nDone;
            m_nBytes += item.nArchiveBytes + (item.strPlain.empty() ? 0 : item.nPlainBytes);
            if (m_options.pfnItemDone)
                m_options.pfnItemDone(nItem, m_options.pItemContext);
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

namespace {

// A compressed history file's name as the jobs' searches take it.
bool IsArchiveName(const WCHAR* pszName, void*)
{
    TzString same;
    // Replacing the extension by itself serves as an exact test of the ending, and the resulting
    // name is dropped. The length is eight characters plus ".hsz"; the eight are not checked, so
    // "ABCDEFGH.hsz" passes too.
    return TzStrLen(pszName) == 12 &&
           ChangeHistoryExtension(pszName, HISTORY_EXT_COMPRESSED, HISTORY_EXT_COMPRESSED, &same);
}

int HexValue(WCHAR c)
{
    c = TzToUpper(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

} // namespace

std::vector<HistoryVerifyItem> PlanHistoryVerify(const CHistoryFolder& folder, const WCHAR* pszFolder)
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
    std::vector<TzFolderEntry> others;
    if (!pszFolder || !TzListNotFiles(pszFolder, &others, IsArchiveName))
        return items;
    // Sorted by name, so that the plan does not depend on the order of the listing.
    std::sort(others.begin(), others.end(),
              [](const TzFolderEntry& a, const TzFolderEntry& b) { return a.strName < b.strName; });
    for (const TzFolderEntry& entry : others) {
        // A name that is already planned stays a single item and is not tested twice.
        if (std::any_of(items.begin(), items.end(),
                        [&](const HistoryVerifyItem& item) { return item.strArchive == entry.strName; }))
            continue;
        HistoryVerifyItem item;
        const WCHAR* pszName = entry.strName.c_str();
        const int nHigh = HexValue(pszName[0]), nLow = HexValue(pszName[1]);
        // "0A" gives 0 * 16 + 10 = 10. If either character is no hex digit, the group is -1.
        item.nGroup = nHigh < 0 || nLow < 0 ? -1 : nHigh * 16 + nLow;
        item.date = DateFromHistoryName(pszName);
        item.strArchive = entry.strName;
        items.push_back(std::move(item));
    }
    return items;
}

size_t RunHistoryVerify(const WCHAR* pszFolder, std::vector<HistoryVerifyItem>& items,
                        const HistoryVerifyOptions& options)
{
    TzString folder = pszFolder;
    // An empty folder gets no separator, which would turn the names into paths from the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += TZ_PATH_SEPARATOR;
    const UINT nJobs = options.nJobs ? options.nJobs : TzProcessorCount();

    CVerifyWork work(folder, items, options);
    // The calling thread is one of the nJobs.
    TzRunOnThreads(CVerifyWork::WorkerProc, &work, (UINT)std::min<size_t>(nJobs, items.size()));
    // Items left untested after a stop still hold HISTORY_VERIFY_WHOLE and are not counted, so 0
    // means all whole only if the run was not stopped.
    return (size_t)std::count_if(items.begin(), items.end(),
                                 [](const HistoryVerifyItem& item) { return item.nOutcome != HISTORY_VERIFY_WHOLE; });
}
