/*
 * Looks a path up through a directory search and reports whether its entry is a directory.
 */
#include "platform/PathQuery.h"

BOOL TzQueryPath(const WCHAR* pszPath, BOOL* pbDirectory)
{
    // Cleared first, so each failure return leaves it FALSE.
    if (pbDirectory)
        *pbDirectory = FALSE;
    if (!pszPath)
        return FALSE;
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(pszPath, &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(hFind);
    if (pbDirectory)
        *pbDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
    return TRUE;
}
