#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"

// Fails the call as the system would, with the injected error as the last error.
static bool Injected(unsigned nKind)
{
    long lFault;
    if (!TzFaultHit(nKind, &lFault))
        return false;
    SetLastError((DWORD)lFault);
    return true;
}

BOOL TzDeleteFile(const WCHAR* pszPath)
{
    if (Injected(TZ_FAULT_DELETE))
        return FALSE;
    return DeleteFileW(pszPath);
}

BOOL TzReplaceFile(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    // Write-through: the move is on the disk before the call returns, so a
    // caller may then delete what the new file replaces.
    return MoveFileExW(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

BOOL TzPathExists(const WCHAR* pszPath)
{
    return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES;
}

BOOL TzIsDirectory(const WCHAR* pszPath)
{
    DWORD dwAttributes = GetFileAttributesW(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

long TzLastOsError()
{
    return (long)GetLastError();
}
