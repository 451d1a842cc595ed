#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"
#include "platform/win32/FileInfo.h"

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
    // caller may then delete what the new file replaces. Another writer
    // moving its file onto the same name holds it for a moment, which the
    // system reports as a denied access: try again a few times.
    for (int nTry = 0;; ++nTry) {
        if (MoveFileExW(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TRUE;
        const DWORD dwError = GetLastError();
        if (nTry == 20 || (dwError != ERROR_ACCESS_DENIED && dwError != ERROR_SHARING_VIOLATION))
            return FALSE;
        Sleep(5);
        SetLastError(dwError);
    }
}

BOOL TzRenameNoReplace(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is
    // taken (ERROR_ALREADY_EXISTS): that is the answer, never retried. A
    // writer that holds the source for a moment shows as a denied access.
    for (int nTry = 0;; ++nTry) {
        if (MoveFileExW(pszFrom, pszTo, MOVEFILE_WRITE_THROUGH))
            return TRUE;
        const DWORD dwError = GetLastError();
        if (nTry == 20 || (dwError != ERROR_ACCESS_DENIED && dwError != ERROR_SHARING_VIOLATION))
            return FALSE;
        Sleep(5);
        SetLastError(dwError);
    }
}

BOOL TzGetFileInfo(const WCHAR* pszPath, TzFileInfo* pInfo, BOOL bFollowLink)
{
    // Attributes only: no sharing conflicts with a file open elsewhere.
    HANDLE hFile = CreateFileW(pszPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (bFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    const BOOL bOk = TzFileInfoOfHandle(hFile, !bFollowLink, pInfo);
    const DWORD dwError = GetLastError();
    CloseHandle(hFile);
    SetLastError(dwError);
    return bOk;
}

BOOL TzIsExistsError(long lOsError)
{
    return lOsError == ERROR_FILE_EXISTS || lOsError == ERROR_ALREADY_EXISTS;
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
