// A host of the plug-in for the language tests. It loads the DLL named by
// its first argument, applies each further argument as a culture through
// __MesaSetLanguage__ ("-" stands for a null culture), and frees the DLL.
// After each step it prints the language libraries (names ending in
// "-mui.dll") loaded in the process:
//   export <address of __MesaSetLanguage__>
//   step loaded | step culture <name> | step unloaded
//   mui <path>
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

typedef void(__cdecl* PFN_SET_LANGUAGE)(const wchar_t* pszCulture);

std::string Utf8(const std::wstring& text)
{
    char sz[2048];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), sz, sizeof sz, nullptr, nullptr);
    return std::string(sz, n > 0 ? (size_t)n : 0);
}

void PrintStep(const std::wstring& step)
{
    std::printf("step %s\n", Utf8(step).c_str());
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL b = Module32FirstW(hSnapshot, &entry); b; b = Module32NextW(hSnapshot, &entry)) {
        const std::wstring path = entry.szExePath;
        if (path.size() > 8 && _wcsicmp(path.c_str() + path.size() - 8, L"-mui.dll") == 0)
            std::printf("mui %s\n", Utf8(path).c_str());
    }
    CloseHandle(hSnapshot);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: language_host DLL [CULTURE|-]...\n");
        return 2;
    }
    HMODULE hModule = LoadLibraryW(argv[1]);
    if (!hModule) {
        std::printf("error %lu\n", GetLastError());
        return 1;
    }
    auto pfnSetLanguage = reinterpret_cast<PFN_SET_LANGUAGE>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "__MesaSetLanguage__")));
    std::printf("export %p\n", reinterpret_cast<void*>(pfnSetLanguage));
    PrintStep(L"loaded");
    for (int i = 2; i < argc && pfnSetLanguage; ++i) {
        const std::wstring culture = argv[i];
        pfnSetLanguage(culture == L"-" ? nullptr : culture.c_str());
        PrintStep(L"culture " + culture);
    }
    FreeLibrary(hModule);
    PrintStep(L"unloaded");
    std::fflush(stdout);
    return 0;
}
