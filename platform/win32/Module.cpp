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

namespace {

// A full path to load pszName from, in the folder that pszFolder names
// (with or without its last backslash), if there is a file of that name.
HMODULE LoadFromFolder(const WCHAR* pszFolder, const WCHAR* pszName)
{
    WCHAR szPath[MAX_PATH];
    if (!TzStrCopy(szPath, MAX_PATH, pszFolder) || !szPath[0])
        return nullptr;
    const size_t n = TzStrLen(szPath);
    if (szPath[n - 1] != '\\' && !TzStrCat(szPath, MAX_PATH, L"\\"))
        return nullptr;
    if (!TzStrCat(szPath, MAX_PATH, pszName) || GetFileAttributesW(szPath) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // Its own dependencies are looked for beside it first, as for a program's.
    return LoadLibraryExW(szPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

HMODULE TzLoadNamedLibrary(const WCHAR* pszName)
{
    if (!pszName || !*pszName || TzStrRChr(pszName, '\\') || TzStrRChr(pszName, '/') || TzStrRChr(pszName, ':'))
        return nullptr;
    // The restricted search flags came with AddDllDirectory (Windows 8, and
    // an update of Windows 7 and Vista); older loaders refuse them.
    HMODULE hKernel = GetModuleHandleW(L"kernel32.dll");
    if (hKernel && GetProcAddress(hKernel, "AddDllDirectory"))
        return LoadLibraryExW(pszName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    WCHAR szFolder[MAX_PATH];
    const DWORD nProgram = GetModuleFileNameW(nullptr, szFolder, MAX_PATH);
    if (nProgram > 0 && nProgram < MAX_PATH) {
        WCHAR* pSlash = const_cast<WCHAR*>(TzStrRChr(szFolder, '\\'));
        if (pSlash) {
            pSlash[1] = 0;
            if (HMODULE hModule = LoadFromFolder(szFolder, pszName))
                return hModule;
        }
    }
    const UINT nSystem = GetSystemDirectoryW(szFolder, MAX_PATH);
    if (nSystem > 0 && nSystem < MAX_PATH)
        return LoadFromFolder(szFolder, pszName);
    return nullptr;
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
