// The platform's file description of an open handle.
#pragma once

#include "platform/File.h"

// FILETIME counts 100 ns from 1601; TzFileInfo nanoseconds from 1970.
constexpr int64_t TZ_FILETIME_1970 = 116444736000000000;

inline int64_t TzFileTimeValue(const FILETIME& t)
{
    return ((int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime) - TZ_FILETIME_1970) * 100;
}

inline FILETIME TzFileTimeOf(int64_t nNanoseconds)
{
    const uint64_t n = (uint64_t)(nNanoseconds / 100 + TZ_FILETIME_1970);
    FILETIME t;
    t.dwLowDateTime = (DWORD)n;
    t.dwHighDateTime = (DWORD)(n >> 32);
    return t;
}

// bLinkItself: the handle was opened on a reparse point itself.
inline BOOL TzFileInfoOfHandle(HANDLE hFile, BOOL bLinkItself, TzFileInfo* pInfo)
{
    *pInfo = TzFileInfo();
    // A device or pipe has no file information to give.
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        pInfo->nKind = TZ_FILE_OTHER;
        return TRUE;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(hFile, &info))
        return FALSE;
    pInfo->nVolume = info.dwVolumeSerialNumber;
    pInfo->nIndex = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    pInfo->nSize = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    pInfo->nModified = TzFileTimeValue(info.ftLastWriteTime);
    pInfo->nAccessed = TzFileTimeValue(info.ftLastAccessTime);
    if (bLinkItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        pInfo->nKind = TZ_FILE_LINK;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        pInfo->nKind = TZ_FILE_DIRECTORY;
    else
        pInfo->nKind = TZ_FILE_REGULAR;
    return TRUE;
}
