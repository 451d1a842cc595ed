#include "platform/FolderListing.h"

#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The entries of a folder that pass bSkipType (by the kind readdir gives,
// before the name is converted), the caller's filter, then take, which
// looks at the entry through the folder's descriptor and fills it in.
template <class SkipType, class Take>
BOOL ListEntries(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                 void* pContext, SkipType bSkipType, Take take)
{
    pEntries->clear();
    DIR* pDir = ::opendir(TzToUtf8(pszFolder).c_str());
    if (!pDir)
        return FALSE;
    const int fdFolder = ::dirfd(pDir);
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (bSkipType(pEntry->d_type))
            continue;
        TzString wide = TzFromUtf8(pEntry->d_name);
        if (pfnWanted && !pfnWanted(wide.c_str(), pContext))
            continue;
        TzFolderEntry entry;
        if (!take(fdFolder, pEntry->d_name, entry))
            continue;
        entry.strName = std::move(wide);
        pEntries->push_back(std::move(entry));
    }
    ::closedir(pDir);
    return TRUE;
}

} // namespace

BOOL TzListFolder(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                  void* pContext)
{
    return ListEntries(
        pszFolder, pEntries, pfnWanted, pContext,
        [](unsigned char nType) { return nType != DT_REG && nType != DT_LNK && nType != DT_UNKNOWN; },
        [](int fdFolder, const char* pszName, TzFolderEntry& entry) {
            // Follows a link, as opening the name would.
            struct stat st;
            if (::fstatat(fdFolder, pszName, &st, 0) != 0 || !S_ISREG(st.st_mode))
                return false;
            entry.nSize = (uint64_t)st.st_size;
            return true;
        });
}

BOOL TzListNotFiles(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                    void* pContext)
{
    return ListEntries(
        pszFolder, pEntries, pfnWanted, pContext,
        [](unsigned char nType) { return nType == DT_REG || nType == DT_DIR; },
        [](int fdFolder, const char* pszName, TzFolderEntry& entry) {
            struct stat st;
            if (::fstatat(fdFolder, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) ||
                S_ISDIR(st.st_mode))
                return false;
            entry.nKind = S_ISLNK(st.st_mode) ? TZ_FILE_LINK : TZ_FILE_OTHER;
            return true;
        });
}
