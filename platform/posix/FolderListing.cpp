#include "platform/FolderListing.h"

#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

BOOL TzListFolder(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                  void* pContext)
{
    pEntries->clear();
    DIR* pDir = ::opendir(TzToUtf8(pszFolder).c_str());
    if (!pDir)
        return FALSE;
    const int fdFolder = ::dirfd(pDir);
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (pEntry->d_type != DT_REG && pEntry->d_type != DT_LNK && pEntry->d_type != DT_UNKNOWN)
            continue;
        TzString wide = TzFromUtf8(pEntry->d_name);
        if (pfnWanted && !pfnWanted(wide.c_str(), pContext))
            continue;
        // Follows a link, as opening the name would.
        struct stat st;
        if (::fstatat(fdFolder, pEntry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        TzFolderEntry entry;
        entry.strName = std::move(wide);
        entry.nSize = (uint64_t)st.st_size;
        pEntries->push_back(std::move(entry));
    }
    ::closedir(pDir);
    return TRUE;
}

BOOL TzListNotFiles(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                    void* pContext)
{
    pEntries->clear();
    DIR* pDir = ::opendir(TzToUtf8(pszFolder).c_str());
    if (!pDir)
        return FALSE;
    const int fdFolder = ::dirfd(pDir);
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (pEntry->d_type == DT_REG || pEntry->d_type == DT_DIR)
            continue;
        TzString wide = TzFromUtf8(pEntry->d_name);
        if (pfnWanted && !pfnWanted(wide.c_str(), pContext))
            continue;
        struct stat st;
        if (::fstatat(fdFolder, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) ||
            S_ISDIR(st.st_mode))
            continue;
        TzFolderEntry entry;
        entry.strName = std::move(wide);
        entry.nKind = S_ISLNK(st.st_mode) ? TZ_FILE_LINK : TZ_FILE_OTHER;
        pEntries->push_back(std::move(entry));
    }
    ::closedir(pDir);
    return TRUE;
}
