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
    if (!m_strPath.empty())
        DeleteFileW(m_strPath.c_str());
}

BOOL CSpoolFile::Create(CFileException* pError)
{
    // Every open is exclusive here, so no handle is held: the file has a
    // name while it lives, and the object removes it.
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
    return TRUE;
}
