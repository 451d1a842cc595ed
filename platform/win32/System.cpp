/*
 * Answers questions about the system, the user's locale and the process through direct Win32
 * calls.
 */
#include "platform/System.h"

#include "platform/Text.h"

DWORD TzGetVersion()
{
    return GetVersion();
}

void TzGetUserLocale(LCID* pLcid, WCHAR* pszName, size_t nNameChars)
{
    *pLcid = GetUserDefaultLCID();
    // No name is supplied here, only the LCID; a zero capacity leaves pszName untouched.
    if (nNameChars)
        pszName[0] = 0;
}

void TzDescribeUserLocale(WCHAR* pszOut, size_t nOutChars)
{
    TzStrCopy(pszOut, nOutChars, TZTEXT("the user's default locale"));
}

UINT TzProcessorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (UINT)info.dwNumberOfProcessors : 1;
}

void TzSleep(UINT nMilliseconds)
{
    Sleep(nMilliseconds);
}

DWORD TzProcessId()
{
    return GetCurrentProcessId();
}
