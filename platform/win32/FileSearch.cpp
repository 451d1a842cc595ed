/*
 * Gathers the names of the matching files in one go, so no search handle outlives the call.
 * Folders are left out, and a pattern that matches nothing else gives FALSE.
 */
#include "platform/FileSearch.h"

BOOL CFileSearch::FindFirst(const WCHAR* pszPattern)
{
    Close();
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(pszPattern, &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            m_names.emplace_back(data.cFileName);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return !m_names.empty();
}
