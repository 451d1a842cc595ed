#include "platform/System.h"

#include "platform/Text.h"

DWORD TzGetVersion()
{
    return GetVersion();
}

LCID TzGetUserDefaultLCID()
{
    return GetUserDefaultLCID();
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
