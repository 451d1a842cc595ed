/*
 * Answers two Windows shell queries for the local application data folder from the XDG and HOME
 * variables. A caller takes the library handle, looks up a query by its exported name and calls it
 * through the pointer. Requests for other folders fail. KnownFolderPath allocates its result,
 * which the caller releases with TzCoTaskMemFree, while FolderPath fills a buffer of the caller's.
 */
#include "platform/ShellFolder.h"

#include "platform/Text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Its address is the shell library's handle: the queries live here.
const int g_nShellLibrary = 0;

// Counts the terminating zero, so 259 characters is the longest folder returned. FolderPath is
// given no size, so its caller must supply a buffer this large.
constexpr size_t SHELL_PATH_CHARS = 260;

// The XDG base directory convention ignores a relative $XDG_CONFIG_HOME.
TzString LocalAppDataFolder()
{
    std::string folder;
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    const char* pszHome = std::getenv("HOME");
    // An unset or relative variable falls through to the next choice: HOME=/h alone gives
    // "/h/.config". With neither usable, the empty string tells the callers to fail.
    if (pszConfig && pszConfig[0] == '/')
        folder = pszConfig;
    else if (pszHome && pszHome[0] == '/')
        folder = std::string(pszHome) + "/.config";
    else
        return TzString();
    // The shell's folders carry no separator at the end; "/" stays itself.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return TzFromUtf8(folder);
}

bool IsLocalAppData(const GUID* pFolderId)
{
    // Compares the contents, since a caller may pass its own copy of the identifier.
    return pFolderId && std::memcmp(pFolderId, &TZ_FOLDERID_LOCAL_APPDATA, sizeof(GUID)) == 0;
}

HRESULT TZ_WINAPI KnownFolderPath(const GUID* pFolderId, DWORD, HANDLE, WCHAR** ppszPath)
{
    if (!ppszPath)
        return E_FAIL;
    *ppszPath = nullptr;
    const TzString folder = IsLocalAppData(pFolderId) ? LocalAppDataFolder() : TzString();
    if (folder.empty())
        return E_FAIL;
    // Must come from malloc, because TzCoTaskMemFree passes the pointer to free.
    WCHAR* psz = static_cast<WCHAR*>(std::malloc((folder.size() + 1) * sizeof(WCHAR)));
    if (!psz)
        return E_FAIL;
    std::memcpy(psz, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
    *ppszPath = psz;
    return S_OK;
}

HRESULT TZ_WINAPI FolderPath(HWND, int nFolder, HANDLE, DWORD, WCHAR* pszPath)
{
    if (!pszPath)
        return E_FAIL;
    // Emptied first, so a failing query leaves a valid empty string.
    pszPath[0] = 0;
    // The high bits of the folder number are flags.
    const TzString folder = (nFolder & 0xFF) == TZ_CSIDL_LOCAL_APPDATA ? LocalAppDataFolder() : TzString();
    if (folder.empty() || folder.size() >= SHELL_PATH_CHARS)
        return E_FAIL;
    TzStrCopy(pszPath, SHELL_PATH_CHARS, folder.c_str());
    return S_OK;
}

} // namespace

HMODULE TzLoadShellLibrary()
{
    // The cast only fits the handle type; the address serves as an identity and must not be
    // written through.
    return const_cast<int*>(&g_nShellLibrary);
}

void* TzGetShellProc(HMODULE hShell, const char* pszName)
{
    // Only the handle from TzLoadShellLibrary is accepted; a real library's symbols are not looked
    // up here.
    if (hShell != &g_nShellLibrary || !pszName)
        return nullptr;
    if (std::strcmp(pszName, "SHGetKnownFolderPath") == 0)
        return reinterpret_cast<void*>(&KnownFolderPath);
    if (std::strcmp(pszName, "SHGetFolderPathW") == 0)
        return reinterpret_cast<void*>(&FolderPath);
    return nullptr;
}

void TzCoTaskMemFree(void* p)
{
    std::free(p);
}
