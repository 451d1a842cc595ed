/*
 * Implements CFile over a Win32 handle and turns system errors into CFileException: Open fills in
 * the caller's object and returns FALSE, while the transfers, Seek, Flush and Close throw. Read
 * and ReadAt share ReadFrom, Write and WriteAt share WriteTo; they differ in whether a position is
 * passed. Handles from Open and Duplicate are entered in the open file table and leave it before
 * they are closed. Open, the transfers and Flush can also fail with an injected fault, which takes
 * the same way out as a system error.
 */
#include "platform/File.h"

#include "platform/FaultInjection.h"
#include "platform/win32/FileInfo.h"
#include "platform/win32/OpenFileTable.h"
#include "platform/win32/ThreadStop.h"

const intptr_t CFile::hFileNull = (intptr_t)INVALID_HANDLE_VALUE;

CFileException::CFileException(int nCause, long lOsError, const WCHAR* pszFileName)
    : m_cause(nCause), m_lOsError(lOsError), m_strFileName(pszFileName ? pszFileName : TZTEXT(""))
{
}

std::string CFileException::OsErrorText() const
{
    return TzOsErrorText(m_lOsError);
}

std::string TzOsErrorText(long lOsError)
{
    if (lOsError == TZ_ERROR_NOT_A_FILE)
        return "not a regular file";
    WCHAR szText[512];
    // Messages may hold inserts such as %1; without arguments to fill them they must be left as
    // they are.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)lOsError, 0,
                             szText, sizeof szText / sizeof szText[0], nullptr);
    // System messages end in a line break, which would split the caller's line. A failed call
    // leaves n at 0 and goes to the numbered text below, such as "system error 5".
    while (n > 0 && (szText[n - 1] == L'\r' || szText[n - 1] == L'\n' || szText[n - 1] == L' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(lOsError);
    szText[n] = 0;
    return TzToUtf8(szText);
}

// Gives only the coarse class: a sharing violation and a write-protected disk both become
// accessDenied. The exact code travels beside it in m_lOsError.
static int CauseFromError(long lError)
{
    switch (lError) {
    case ERROR_FILE_NOT_FOUND:
        return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return CFileException::badPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return CFileException::accessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return CFileException::diskFull;
    case ERROR_HANDLE_EOF:
        return CFileException::endOfFile;
    default:
        return CFileException::genericException;
    }
}

CFile::CFile() : m_hFile(hFileNull) {}

// Ignores a failing CloseHandle, as a destructor must not throw; a caller who needs to know of it
// calls Close first.
CFile::~CFile()
{
    if (m_hFile != hFileNull) {
        TzUntrackOpenFile((HANDLE)m_hFile);
        CloseHandle((HANDLE)m_hFile);
    }
}

BOOL CFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    TzStopPoint();
    DWORD dwAccess, dwDisposition;
    // Compares the whole flag set apart from shareDelete, so a combination not listed is refused
    // before any file is touched.
    switch (nOpenFlags & ~(UINT)shareDelete) {
    case modeRead:
        dwAccess = GENERIC_READ;
        dwDisposition = OPEN_EXISTING;
        break;
    case modeWrite:
        dwAccess = GENERIC_WRITE;
        dwDisposition = OPEN_EXISTING;
        break;
    case modeCreate | modeWrite:
        dwAccess = GENERIC_WRITE;
        // Empties a file that already has the name.
        dwDisposition = CREATE_ALWAYS;
        break;
    case modeCreate | modeNoReplace | modeWrite:
        // Fails on any existing name, a link included.
        dwAccess = GENERIC_WRITE;
        dwDisposition = CREATE_NEW;
        break;
    default:
        if (pError)
            *pError = CFileException(CFileException::genericException, ERROR_INVALID_PARAMETER, pszFileName);
        return FALSE;
    }
    m_strFileName = pszFileName ? pszFileName : TZTEXT("");
    long lFault;
    if (TzFaultHit(TZ_FAULT_OPEN, &lFault, m_strFileName.c_str())) {
        if (pError)
            *pError = CFileException(CauseFromError(lFault), lFault, pszFileName);
        return FALSE;
    }
    // No one else may read or write the file while it is open. A file
    // created under a fresh name is a temporary one: it may be deleted while
    // open, so that a console break on another thread can remove it; so may
    // one opened with shareDelete. A folder never opens without backup
    // semantics, so it fails here too.
    const DWORD dwShare = dwDisposition == CREATE_NEW || (nOpenFlags & shareDelete) ? FILE_SHARE_DELETE : 0;
    HANDLE hFile = CreateFileW(m_strFileName.c_str(), dwAccess, dwShare, nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        long lError = (long)GetLastError();
        if (pError)
            *pError = CFileException(CauseFromError(lError), lError, pszFileName);
        return FALSE;
    }
    TzTrackOpenFile(hFile);
    m_hFile = (intptr_t)hFile;
    return TRUE;
}

CFile* CFile::Duplicate() const
{
    if (m_hFile == hFileNull)
        ThrowOsError(ERROR_INVALID_HANDLE);
    HANDLE hCopy = nullptr;
    // Both handles refer to one open file and share its place: a Read through one moves the other.
    // Each is closed separately, and the caller owns the returned object.
    if (!DuplicateHandle(GetCurrentProcess(), (HANDLE)m_hFile, GetCurrentProcess(), &hCopy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        ThrowOsError((long)GetLastError());
    TzTrackOpenFile(hCopy);
    CFile* pFile = new CFile;
    pFile->m_hFile = (intptr_t)hCopy;
    pFile->m_strFileName = m_strFileName;
    return pFile;
}

BOOL CFile::GetInfo(TzFileInfo* pInfo) const
{
    return m_hFile != hFileNull && TzFileInfoOfHandle((HANDLE)m_hFile, FALSE, pInfo);
}

void CFile::CopyAttributes(const TzFileInfo& from)
{
    // Permissions come from the folder; only the times are the source's.
    if (m_hFile == hFileNull)
        return;
    // The creation time is passed as null and stays as it is.
    const FILETIME accessed = TzFileTimeOf(from.nAccessed), modified = TzFileTimeOf(from.nModified);
    SetFileTime((HANDLE)m_hFile, nullptr, &accessed, &modified);
}

void CFile::ThrowOsError(long lOsError) const
{
    throw CFileException(CauseFromError(lOsError), lOsError, m_strFileName.c_str());
}

UINT CFile::Read(void* pBuffer, UINT nCount)
{
    return ReadFrom(nullptr, pBuffer, nCount);
}

namespace {

// Where a transfer of a synchronous handle goes: given an OVERLAPPED offset
// it transfers there and waits; the system serialises the calls on one
// handle, so threads may share it. Null: the file's own place.
OVERLAPPED* TransferPlace(const ULONGLONG* pPos, UINT nDone, OVERLAPPED* pAt)
{
    if (!pPos)
        return nullptr;
    *pAt = OVERLAPPED {};
    // The sum is taken in 64 bits and then split: position 4294967290 with 10 bytes done gives
    // 4294967300, so Offset is 4 and OffsetHigh 1.
    const ULONGLONG nAt = *pPos + nDone;
    pAt->Offset = (DWORD)nAt;
    pAt->OffsetHigh = (DWORD)(nAt >> 32);
    return pAt;
}

} // namespace

// Repeats until nCount bytes are in, so a short result means the end was reached: asked for 100
// with 60 left, it gets 60, then nothing, and returns 60.
UINT CFile::ReadFrom(const ULONGLONG* pPos, void* pBuffer, UINT nCount) const
{
    TzStopPoint();
    if (m_hFile == hFileNull)
        ThrowOsError(ERROR_INVALID_HANDLE);
    long lFault;
    if (nCount > 0 && TzFaultHit(TZ_FAULT_READ, &lFault))
        ThrowOsError(lFault);
    UINT nDone = 0;
    while (nDone < nCount) {
        OVERLAPPED at;
        DWORD dwGot = 0;
        if (!ReadFile((HANDLE)m_hFile, (char*)pBuffer + nDone, nCount - nDone, &dwGot,
                      TransferPlace(pPos, nDone, &at))) {
            DWORD dwError = GetLastError();
            // A read at a given position at or past the end fails with ERROR_HANDLE_EOF instead of
            // giving zero bytes, and a pipe whose writer has gone reports a broken pipe. Both
            // count as the end.
            if (dwError == ERROR_HANDLE_EOF || dwError == ERROR_BROKEN_PIPE)
                break;
            ThrowOsError((long)dwError);
        }
        if (dwGot == 0)
            break;
        nDone += dwGot;
    }
    return nDone;
}

void CFile::Write(const void* pBuffer, UINT nCount)
{
    WriteTo(nullptr, pBuffer, nCount);
}

// Returns only when all nCount bytes are written; an exception may leave part of them in the file.
void CFile::WriteTo(const ULONGLONG* pPos, const void* pBuffer, UINT nCount) const
{
    TzStopPoint();
    if (m_hFile == hFileNull)
        ThrowOsError(ERROR_INVALID_HANDLE);
    long lFault;
    if (TzFaultHit(TZ_FAULT_WRITE, &lFault))
        ThrowOsError(lFault);
    UINT nDone = 0;
    while (nDone < nCount) {
        OVERLAPPED at;
        DWORD dwDone = 0;
        if (!WriteFile((HANDLE)m_hFile, (const char*)pBuffer + nDone, nCount - nDone, &dwDone,
                       TransferPlace(pPos, nDone, &at)))
            ThrowOsError((long)GetLastError());
        // Success without progress would repeat this loop forever, so it is reported as a full
        // disk.
        if (dwDone == 0)
            ThrowOsError(ERROR_DISK_FULL);
        nDone += dwDone;
    }
}

ULONGLONG CFile::Seek(LONGLONG lOffset, UINT nFrom)
{
    TzStopPoint();
    // Any value other than end or current counts from the beginning.
    DWORD dwMethod = nFrom == end ? FILE_END : nFrom == current ? FILE_CURRENT : FILE_BEGIN;
    LARGE_INTEGER distance, position;
    distance.QuadPart = lOffset;
    if (!SetFilePointerEx((HANDLE)m_hFile, distance, &position, dwMethod))
        ThrowOsError((long)GetLastError());
    return (ULONGLONG)position.QuadPart;
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx((HANDLE)m_hFile, &size))
        ThrowOsError((long)GetLastError());
    return (ULONGLONG)size.QuadPart;
}

void CFile::Flush()
{
    TzStopPoint();
    if (m_hFile == hFileNull)
        return;
    long lFault;
    if (TzFaultHit(TZ_FAULT_FLUSH, &lFault))
        ThrowOsError(lFault);
    // Devices that keep no buffers refuse the call; there is nothing to flush.
    if (!FlushFileBuffers((HANDLE)m_hFile) && GetLastError() != ERROR_INVALID_FUNCTION)
        ThrowOsError((long)GetLastError());
}

void CFile::Close()
{
    TzStopPoint();
    if (m_hFile == hFileNull)
        return;
    HANDLE hFile = (HANDLE)m_hFile;
    // Cleared before the handle is closed: should CloseHandle fail and throw, the destructor does
    // not close it a second time.
    m_hFile = hFileNull;
    // Once closed, the handle's value may be reused for a file opened on another thread, so it
    // leaves the table first.
    TzUntrackOpenFile(hFile);
    if (!CloseHandle(hFile))
        ThrowOsError((long)GetLastError());
}

// On a synchronous handle the system moves the file's own place here as well, so a later Read
// continues after these bytes unless Seek is called.
UINT CFile::ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const
{
    return ReadFrom(&nPos, pBuffer, nCount);
}

void CFile::WriteAt(ULONGLONG nPos, const void* pBuffer, UINT nCount) const
{
    WriteTo(&nPos, pBuffer, nCount);
}
