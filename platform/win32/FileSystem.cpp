#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"
#include "platform/win32/FileInfo.h"

#include <cstring>
#include <vector>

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

// Another writer moving its file onto the same name, or one holding the
// source, has it for a moment, which the system reports as a denied
// access: the move is tried again a few times. Any other failure, the
// taken name of a move without MOVEFILE_REPLACE_EXISTING among them, is
// the answer.
static BOOL MoveRetrying(const WCHAR* pszFrom, const WCHAR* pszTo, DWORD dwFlags)
{
    for (int nTry = 0;; ++nTry) {
        if (MoveFileExW(pszFrom, pszTo, dwFlags))
            return TRUE;
        const DWORD dwError = GetLastError();
        if (nTry == 20 || (dwError != ERROR_ACCESS_DENIED && dwError != ERROR_SHARING_VIOLATION))
            return FALSE;
        Sleep(5);
        SetLastError(dwError);
    }
}

BOOL TzReplaceFile(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    // Write-through: the move is on the disk before the call returns, so a
    // caller may then delete what the new file replaces.
    return MoveRetrying(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

BOOL TzRenameNoReplace(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    // The move fails when the name is taken (ERROR_ALREADY_EXISTS): never
    // retried.
    return MoveRetrying(pszFrom, pszTo, MOVEFILE_WRITE_THROUGH);
}

namespace {

// Opened for deletion without sharing: fails with a sharing violation while
// any other handle is open on the file (in this process too), and keeps
// anyone from opening it until the handle is closed.
HANDLE OpenAlone(const WCHAR* pszPath)
{
    return CreateFileW(pszPath, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsExpected(HANDLE hFile, const TzFileInfo& expected)
{
    TzFileInfo now;
    return TzFileInfoOfHandle(hFile, TRUE, &now) && TzSameFileState(now, expected);
}

// Renames the open file, never over another. The name goes to the system as
// it is: in its native form, "\\??\\" and the full path.
bool RenameHandle(HANDLE hFile, const WCHAR* pszTo)
{
    WCHAR szFull[MAX_PATH * 4];
    const DWORD nFull = GetFullPathNameW(pszTo, MAX_PATH * 4, szFull, nullptr);
    if (nFull == 0 || nFull >= MAX_PATH * 4)
        return false;
    const TzString name = TzString(TZTEXT("\\??\\")) + szFull;
    const size_t nBytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(WCHAR);
    std::vector<BYTE> buffer(nBytes, 0);
    FILE_RENAME_INFO* pInfo = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    pInfo->ReplaceIfExists = FALSE;
    pInfo->RootDirectory = nullptr;
    pInfo->FileNameLength = (DWORD)(name.size() * sizeof(WCHAR));
    memcpy(pInfo->FileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return SetFileInformationByHandle(hFile, FileRenameInfo, pInfo, (DWORD)nBytes) != FALSE;
}

bool DeleteThroughHandle(HANDLE hFile)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(hFile, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Closes hFile, keeping the error that decided nResult.
template <typename Result>
Result CloseWith(HANDLE hFile, Result nResult)
{
    const DWORD dwError = GetLastError();
    CloseHandle(hFile);
    SetLastError(dwError);
    return nResult;
}

bool IsAbsentError(DWORD dwError)
{
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

} // namespace

// The old file stays open without sharing from the check to its deletion:
// moved to the new file's name plus ".old" through its handle, the new file
// moved into the free name (never replacing), then deleted. For a moment the
// name is empty, as no exchange of names exists.
TzGuardResult TzReplaceIfUnchanged(const WCHAR* pszNew, const WCHAR* pszTarget, const TzFileInfo& expected)
{
    if (Injected(TZ_FAULT_EXCHANGE))
        return TZ_GUARD_FAILED;
    HANDLE hOld = OpenAlone(pszTarget);
    if (hOld == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        return IsAbsentError(dwError) || dwError == ERROR_SHARING_VIOLATION ? TZ_GUARD_CHANGED : TZ_GUARD_FAILED;
    }
    if (!IsExpected(hOld, expected))
        return CloseWith(hOld, TZ_GUARD_CHANGED);
    const TzString aside = TzString(pszNew) + TZTEXT(".old");
    if (!RenameHandle(hOld, aside.c_str()))
        return CloseWith(hOld, TZ_GUARD_FAILED);
    if (!MoveFileExW(pszNew, pszTarget, MOVEFILE_WRITE_THROUGH)) {
        const DWORD dwError = GetLastError();
        RenameHandle(hOld, pszTarget);
        SetLastError(dwError);
        return CloseWith(hOld, TZ_GUARD_FAILED);
    }
    // Should the deletion fail, the old file stays under the name aside.
    DeleteThroughHandle(hOld);
    CloseHandle(hOld);
    return TZ_GUARD_DONE;
}

TzGuardResult TzDeleteIfUnused(const WCHAR* pszPath, const WCHAR*, const WCHAR*, const TzFileInfo& expected)
{
    if (Injected(TZ_FAULT_DELETE))
        return TZ_GUARD_FAILED;
    HANDLE hFile = OpenAlone(pszPath);
    if (hFile == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        return dwError == ERROR_SHARING_VIOLATION ? TZ_GUARD_IN_USE
               : IsAbsentError(dwError)           ? TZ_GUARD_CHANGED
                                                  : TZ_GUARD_FAILED;
    }
    if (!IsExpected(hFile, expected))
        return CloseWith(hFile, TZ_GUARD_CHANGED);
    if (!DeleteThroughHandle(hFile))
        return CloseWith(hFile, TZ_GUARD_FAILED);
    CloseHandle(hFile);
    return TZ_GUARD_DONE;
}

BOOL TzGetFileInfo(const WCHAR* pszPath, TzFileInfo* pInfo, BOOL bFollowLink)
{
    // Attributes only: no sharing conflicts with a file open elsewhere.
    HANDLE hFile = CreateFileW(pszPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (bFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    return CloseWith(hFile, TzFileInfoOfHandle(hFile, !bFollowLink, pInfo));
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
