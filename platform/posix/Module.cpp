#include "platform/Module.h"

#include "platform/Text.h"
#include "platform/posix/ModuleFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>

namespace {

// Set once at load by the module's start (before any export can run) and
// only read afterwards; plain storage, so nothing depends on the order of
// static construction.
HMODULE g_hRememberedModule = nullptr;
char g_szRememberedFile[PATH_MAX * 2];

std::string ProcessPath()
{
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", &path[0], path.size());
        if (n < 0)
            return std::string();
        if ((size_t)n < path.size()) {
            path.resize((size_t)n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A library opened by a relative path keeps that path as its name; the
// folder it names is the one of the moment it was loaded.
std::string AbsolutePath(const char* pszPath)
{
    if (pszPath[0] == '/')
        return pszPath;
    char szFolder[4096];
    if (!::getcwd(szFolder, sizeof szFolder))
        return std::string();
    std::string path = szFolder;
    if (pszPath[0] == '.' && pszPath[1] == '/')
        pszPath += 2;
    return path + "/" + pszPath;
}

// "_Name@8" gives "Name"; any other name is its own.
std::string PlainSymbolName(const char* pszName)
{
    std::string name = pszName;
    const size_t nAt = name.rfind('@');
    if (name.size() < 4 || name[0] != '_' || nAt == std::string::npos || nAt < 2 || nAt + 1 == name.size())
        return name;
    for (size_t i = nAt + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return name;
    return name.substr(1, nAt - 1);
}

} // namespace

BOOL TzRememberModuleFile(HMODULE hModule, const char* pszLoaderName)
{
    if (!hModule || !pszLoaderName || !*pszLoaderName)
        return FALSE;
    const char* pszSlash = std::strrchr(pszLoaderName, '/');
    const std::string folder = !pszSlash ? "." : pszSlash == pszLoaderName ? "/" : std::string(pszLoaderName, pszSlash);
    const char* pszFile = pszSlash ? pszSlash + 1 : pszLoaderName;
    char szFolder[PATH_MAX];
    if (!::realpath(folder.c_str(), szFolder))
        return FALSE;
    std::string path = szFolder;
    if (path.back() != '/')
        path += '/';
    path += pszFile;
    if (path.size() >= sizeof g_szRememberedFile)
        return FALSE;
    std::memcpy(g_szRememberedFile, path.c_str(), path.size() + 1);
    g_hRememberedModule = hModule;
    return TRUE;
}

DWORD TzGetModuleFileName(HMODULE hModule, WCHAR* pszPath, DWORD nChars)
{
    if (!pszPath || nChars == 0)
        return 0;
    pszPath[0] = 0;
    std::string path;
    if (!hModule) {
        path = ProcessPath();
    } else if (hModule == g_hRememberedModule) {
        path = g_szRememberedFile;
    } else {
        struct link_map* pMap = nullptr;
        if (::dlinfo(hModule, RTLD_DI_LINKMAP, &pMap) != 0 || !pMap)
            return 0;
        // The program's own entry has no name.
        path = pMap->l_name && *pMap->l_name ? AbsolutePath(pMap->l_name) : ProcessPath();
    }
    const TzString wide = TzFromUtf8(path);
    if (wide.empty() || wide.size() >= nChars)
        return 0;
    TzStrCopy(pszPath, nChars, wide.c_str());
    return (DWORD)wide.size();
}

HMODULE TzGetModuleHandle(const WCHAR* pszName)
{
    const std::string name = TzToUtf8(pszName);
    void* hModule = ::dlopen(pszName ? name.c_str() : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    // NOLOAD still counts a reference: given back at once, as the handle of
    // a loaded module stays valid while it is loaded.
    if (hModule)
        ::dlclose(hModule);
    return hModule;
}

HMODULE TzLoadLibrary(const WCHAR* pszPath)
{
    if (!pszPath || !*pszPath)
        return nullptr;
    // Bound at once: nothing is resolved later, while a lock may be held.
    return ::dlopen(TzToUtf8(pszPath).c_str(), RTLD_NOW | RTLD_LOCAL);
}

HMODULE TzLoadNamedLibrary(const WCHAR* pszName)
{
    if (!pszName || !*pszName || TzStrRChr(pszName, '/'))
        return nullptr;
    return TzLoadLibrary(pszName);
}

BOOL TzFreeLibrary(HMODULE hModule)
{
    return hModule && ::dlclose(hModule) == 0;
}

TZ_PROC TzGetProcAddress(HMODULE hModule, const char* pszName)
{
    if (!hModule || !pszName)
        return nullptr;
    return reinterpret_cast<TZ_PROC>(::dlsym(hModule, PlainSymbolName(pszName).c_str()));
}

BOOL TzPlatformLibraryName(const WCHAR* pszWindowsName, WCHAR* pszOut, size_t nOutChars)
{
    if (!pszOut || nOutChars == 0)
        return FALSE;
    TzString name = pszWindowsName ? pszWindowsName : TZTEXT("");
    if (name.size() > 4 && TzStrICmp(name.c_str() + name.size() - 4, TZTEXT(".dll")) == 0)
        name.resize(name.size() - 4);
    name = TZTEXT("lib") + name + TZTEXT(".so");
    if (!TzStrCopy(pszOut, nOutChars, name.c_str())) {
        pszOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}
