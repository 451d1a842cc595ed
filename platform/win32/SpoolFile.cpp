#include "platform/SpoolFile.h"

#include <windows.h>

TzString CSpoolFile::Folder()
{
    WCHAR szFolder[MAX_PATH + 1];
    const DWORD nFolder = GetTempPathW(MAX_PATH + 1, szFolder);
    if (nFolder == 0 || nFolder > MAX_PATH)
        return TZTEXT("the temporary folder");
    if (nFolder > 3 && (szFolder[nFolder - 1] == '\\' || szFolder[nFolder - 1] == '/'))
        szFolder[nFolder - 1] = 0;
    return szFolder;
}

CSpoolFile::~CSpoolFile()
{
    if (m_hAnchor != -1)
        CloseHandle((HANDLE)m_hAnchor);
    else if (!m_strPath.empty())
        DeleteFileW(m_strPath.c_str());
}

BOOL CSpoolFile::Create(CFileException* pError)
{
    // The file has a name while it lives; a handle that deletes it on close
    // is held, so that it goes with the last handle, whether the object
    // goes or the process ends (a console break, or killed). Its opens
    // share deletion (CFile::shareDelete) to stand beside that handle.
    WCHAR szFolder[MAX_PATH + 1];
    WCHAR szName[MAX_PATH + 1];
    const DWORD nFolder = GetTempPathW(MAX_PATH + 1, szFolder);
    if (nFolder == 0 || nFolder > MAX_PATH || !GetTempFileNameW(szFolder, L"tzs", 0, szName)) {
        if (pError)
            *pError = CFileException(CFileException::genericException, (long)GetLastError(), nullptr);
        return FALSE;
    }
    SetFileAttributesW(szName, FILE_ATTRIBUTE_TEMPORARY);
    m_strPath = szName;
    HANDLE hAnchor = CreateFileW(szName, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hAnchor == INVALID_HANDLE_VALUE) {
        const long lError = (long)GetLastError();
        DeleteFileW(szName);
        m_strPath.clear();
        if (pError)
            *pError = CFileException(CFileException::genericException, lError, nullptr);
        return FALSE;
    }
    m_hAnchor = (intptr_t)hAnchor;
    return TRUE;
}
