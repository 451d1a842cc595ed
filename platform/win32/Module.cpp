#include "platform/Module.h"

#include "platform/Text.h"

DWORD TzGetModuleFileName(HMODULE hModule, WCHAR* pszPath, DWORD nChars)
{
    if (!pszPath || nChars == 0)
        return 0;
    const DWORD n = GetModuleFileNameW(hModule, pszPath, nChars);
    // A path that filled the buffer was cut (and, on older systems, left
    // unterminated).
    if (n == 0 || n >= nChars) {
        pszPath[0] = 0;
        return 0;
    }
    return n;
}

HMODULE TzGetModuleHandle(const WCHAR* pszName)
{
    return GetModuleHandleW(pszName);
}

HMODULE TzLoadLibrary(const WCHAR* pszPath)
{
    if (!pszPath || !*pszPath)
        return nullptr;
    return LoadLibraryW(pszPath);
}

BOOL TzFreeLibrary(HMODULE hModule)
{
    return hModule && FreeLibrary(hModule);
}

TZ_PROC TzGetProcAddress(HMODULE hModule, const char* pszName)
{
    if (!hModule || !pszName)
        return nullptr;
    return reinterpret_cast<TZ_PROC>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
}

BOOL TzPlatformLibraryName(const WCHAR* pszWindowsName, WCHAR* pszOut, size_t nOutChars)
{
    if (!pszOut || nOutChars == 0)
        return FALSE;
    if (!TzStrCopy(pszOut, nOutChars, pszWindowsName ? pszWindowsName : TZTEXT(""))) {
        pszOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}
