// A stand-in for the host's language library, Kestrel.dll. Its two entry
// points are exported as _MesaSetLocalizedLanguage@4 and
// _MesaRemoveLocalizedLanguage@4 (Kestrel.def). Each call appends
// "set <address>" or "remove <address>" to the file KESTREL_LOG names; when
// KESTREL_CULTURE is set, the first calls the address back with that
// culture, as the host's library does once it knows the user's language.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

typedef void(__cdecl* PFN_SET_LANGUAGE)(const wchar_t* pszCulture);

std::wstring Variable(const wchar_t* pszName)
{
    wchar_t sz[1024];
    const DWORD n = GetEnvironmentVariableW(pszName, sz, 1024);
    return n == 0 || n >= 1024 ? std::wstring() : std::wstring(sz, n);
}

void Log(const char* pszWhat, void* pCallback)
{
    const std::wstring log = Variable(L"KESTREL_LOG");
    if (log.empty())
        return;
    HANDLE hFile = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    char szLine[64];
    const int n = std::snprintf(szLine, sizeof szLine, "%s %p\n", pszWhat, pCallback);
    DWORD nWritten = 0;
    WriteFile(hFile, szLine, (DWORD)n, &nWritten, nullptr);
    CloseHandle(hFile);
}

} // namespace

extern "C" void __stdcall KestrelSetLocalizedLanguage(void* pCallback)
{
    Log("set", pCallback);
    const std::wstring culture = Variable(L"KESTREL_CULTURE");
    if (pCallback && !culture.empty())
        reinterpret_cast<PFN_SET_LANGUAGE>(pCallback)(culture.c_str());
}

extern "C" void __stdcall KestrelRemoveLocalizedLanguage(void* pCallback)
{
    Log("remove", pCallback);
}
