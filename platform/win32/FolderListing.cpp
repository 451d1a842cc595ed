#include "platform/FolderListing.h"

#include "platform/File.h"

namespace {

// The entries of a folder that the caller's filter wants and take accepts
// (take fills in what it knows of the entry from the search's data).
template <class Take>
BOOL ListEntries(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                 void* pContext, Take take)
{
    pEntries->clear();
    TzString pattern = pszFolder;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(pattern.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        TzFolderEntry entry;
        if (!take(data, entry))
            continue;
        if (pfnWanted && !pfnWanted(data.cFileName, pContext))
            continue;
        entry.strName = data.cFileName;
        pEntries->push_back(std::move(entry));
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return TRUE;
}

} // namespace

BOOL TzListFolder(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                  void* pContext)
{
    return ListEntries(pszFolder, pEntries, pfnWanted, pContext,
                       [](const WIN32_FIND_DATAW& data, TzFolderEntry& entry) {
                           if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
                               return false;
                           entry.nSize = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
                           return true;
                       });
}

BOOL TzListNotFiles(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                    void* pContext)
{
    return ListEntries(pszFolder, pEntries, pfnWanted, pContext,
                       [](const WIN32_FIND_DATAW& data, TzFolderEntry& entry) {
                           const DWORD dwAttributes = data.dwFileAttributes;
                           const bool bLink = (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                           if (!bLink && (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) !=
                                             FILE_ATTRIBUTE_DEVICE)
                               return false;
                           entry.nKind = bLink ? TZ_FILE_LINK : TZ_FILE_OTHER;
                           return true;
                       });
}
