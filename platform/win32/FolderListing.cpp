#include "platform/FolderListing.h"

#include "platform/File.h"

BOOL TzListFolder(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                  void* pContext)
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
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            continue;
        if (pfnWanted && !pfnWanted(data.cFileName, pContext))
            continue;
        TzFolderEntry entry;
        entry.strName = data.cFileName;
        entry.nSize = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        pEntries->push_back(std::move(entry));
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return TRUE;
}

BOOL TzListNotFiles(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted,
                    void* pContext)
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
        const DWORD dwAttributes = data.dwFileAttributes;
        const bool bLink = (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!bLink && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!bLink && !(dwAttributes & FILE_ATTRIBUTE_DEVICE))
            continue;
        if (pfnWanted && !pfnWanted(data.cFileName, pContext))
            continue;
        TzFolderEntry entry;
        entry.strName = data.cFileName;
        entry.nKind = bLink ? TZ_FILE_LINK : TZ_FILE_OTHER;
        pEntries->push_back(std::move(entry));
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return TRUE;
}
