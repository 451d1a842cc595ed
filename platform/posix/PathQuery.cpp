/*
 * Tells whether a path exists and is a directory, following links; the directory flag is cleared
 * first, so it is FALSE on failure.
 */
#include "platform/PathQuery.h"

#include "platform/Text.h"

#include <sys/stat.h>

BOOL TzQueryPath(const WCHAR* pszPath, BOOL* pbDirectory)
{
    if (pbDirectory)
        *pbDirectory = FALSE;
    struct stat st;
    if (!pszPath || !*pszPath || ::stat(TzToUtf8(pszPath).c_str(), &st) != 0)
        return FALSE;
    if (pbDirectory)
        *pbDirectory = S_ISDIR(st.st_mode) ? TRUE : FALSE;
    return TRUE;
}
