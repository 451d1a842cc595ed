#include "locale/HostSettings.h"

#include "platform/Module.h"
#include "platform/PathQuery.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/Text.h"

const WCHAR HOST_SETTINGS_FILE_NAME[] = TZTEXT("Program Settings.ini");

namespace {

constexpr DWORD HOST_COMPANY_CHARS = 128;
constexpr DWORD HOST_PRODUCT_CHARS = 256;
constexpr DWORD HOST_VERSION_CHARS = 128;
// SHGetFolderPathW is not told the size of its buffer and may write up to MAX_PATH (260)
// characters, so this must not be made smaller than that.
constexpr size_t HOST_SHELL_PATH_CHARS = 261;
// Systems before this major version keep the settings in the module folder.
constexpr DWORD HOST_FIRST_SHELL_VERSION = 5;

const WCHAR g_szSeparator[] = {TZ_PATH_SEPARATOR, 0};

// Set once, during module initialisation, and never released.
HMODULE g_hShellLibrary = nullptr;
// Records the attempt, not its success: after a failed load the handle stays null and loading is
// not tried again.
bool g_bShellLibraryLoaded = false;
PFN_SHGETKNOWNFOLDERPATH g_pfnKnownFolderPath = nullptr;
bool g_bKnownFolderPathResolved = false;
PFN_SHGETFOLDERPATHW g_pfnFolderPath = nullptr;
bool g_bFolderPathResolved = false;

// Stands in for a missing shell function. It is called through the same pointer type, so its
// signature and calling convention must match PFN_SHGETKNOWNFOLDERPATH.
HRESULT TZ_WINAPI NoKnownFolderPath(const GUID*, DWORD, HANDLE, WCHAR**)
{
    return E_FAIL;
}

HRESULT TZ_WINAPI NoFolderPath(HWND, int, HANDLE, DWORD, WCHAR*)
{
    return E_FAIL;
}

// "<folder><separator><product folder name>" into pszBuffer, only when it
// fits whole; otherwise pszBuffer keeps what it holds (the module folder).
void StoreUserFolder(const WCHAR* pszFolder, const WCHAR* pszProductFolder, WCHAR* pszBuffer, size_t nBufferChars)
{
    const TzString folder = TzString(pszFolder) + g_szSeparator + pszProductFolder;
    // Strictly less, because the terminator needs a place too.
    if (folder.size() < nBufferChars)
        TzStrCopy(pszBuffer, nBufferChars, folder.c_str());
}

} // namespace

// Gives pfnFallback when either the library or the function is missing. With a non-null fallback
// the result is therefore never null, and the two callers below call it unchecked.
void* ResolveShellFunction(const char* pszName, void* pfnFallback)
{
    if (!g_bShellLibraryLoaded) {
        g_hShellLibrary = TzLoadShellLibrary();
        g_bShellLibraryLoaded = true;
    }
    if (!g_hShellLibrary)
        return pfnFallback;
    void* pfn = TzGetShellProc(g_hShellLibrary, pszName);
    return pfn ? pfn : pfnFallback;
}

HRESULT LateSHGetKnownFolderPath(const GUID* pFolderId, DWORD dwFlags, HANDLE hToken, WCHAR** ppszPath)
{
    if (!g_bKnownFolderPathResolved) {
        g_pfnKnownFolderPath = reinterpret_cast<PFN_SHGETKNOWNFOLDERPATH>(
            ResolveShellFunction("SHGetKnownFolderPath", reinterpret_cast<void*>(&NoKnownFolderPath)));
        g_bKnownFolderPathResolved = true;
    }
    return g_pfnKnownFolderPath(pFolderId, dwFlags, hToken, ppszPath);
}

HRESULT LateSHGetFolderPathW(HWND hWnd, int nFolder, HANDLE hToken, DWORD dwFlags, WCHAR* pszPath)
{
    if (!g_bFolderPathResolved) {
        g_pfnFolderPath = reinterpret_cast<PFN_SHGETFOLDERPATHW>(
            ResolveShellFunction("SHGetFolderPathW", reinterpret_cast<void*>(&NoFolderPath)));
        g_bFolderPathResolved = true;
    }
    return g_pfnFolderPath(hWnd, nFolder, hToken, dwFlags, pszPath);
}

BOOL FileExists(const WCHAR* pszPath)
{
    // Left unset on purpose: the && order reads it only after TzQueryPath has succeeded.
    BOOL bDirectory;
    return pszPath && TzQueryPath(pszPath, &bDirectory) && !bDirectory;
}

BOOL DirectoryExists(const WCHAR* pszPath)
{
    BOOL bDirectory;
    return pszPath && TzQueryPath(pszPath, &bDirectory) && bDirectory;
}

// Builds "Mesa v6.1" when the file has neither key, or just "Mesa" without the version. Returns
// pszOut itself, untouched when it is null or has no room.
WCHAR* GetHostProductName(const WCHAR* pszIniPath, WCHAR* pszOut, size_t nOutChars, BOOL bWithVersion)
{
    if (!pszOut || nOutChars == 0)
        return pszOut;
    WCHAR szProduct[HOST_PRODUCT_CHARS];
    TzGetPrivateProfileString(TZTEXT("OEM"), TZTEXT("ProductName"), TZTEXT("Mesa"), szProduct, HOST_PRODUCT_CHARS,
                              pszIniPath);
    TzStrCopy(pszOut, nOutChars, szProduct);
    if (bWithVersion) {
        WCHAR szVersion[HOST_VERSION_CHARS];
        TzGetPrivateProfileString(TZTEXT("Install"), TZTEXT("Version"), TZTEXT("6.1"), szVersion, HOST_VERSION_CHARS,
                                  pszIniPath);
        TzStrCat(pszOut, nOutChars, TZTEXT(" v"));
        TzStrCat(pszOut, nOutChars, szVersion);
    }
    return pszOut;
}

// Null comes back only when there is no buffer to fill; otherwise the result is pszBuffer,
// possibly empty. pszModulePath must not be that same buffer, since its first character is cleared
// before the path is read.
WCHAR* HostSettingsFolderOf(const WCHAR* pszModulePath, WCHAR* pszBuffer, size_t nBufferChars)
{
    if (!pszBuffer || nBufferChars == 0)
        return nullptr;
    pszBuffer[0] = 0;
    try {
        const WCHAR* pszSeparator = pszModulePath ? TzStrRChr(pszModulePath, TZ_PATH_SEPARATOR) : nullptr;
        if (!pszSeparator)
            return pszBuffer;
        // The + 1 keeps the separator: "C:\Host\a.dll" gives "C:\Host\", 8 characters, which needs
        // a buffer of at least 9.
        const TzString moduleFolder(pszModulePath, (size_t)(pszSeparator - pszModulePath) + 1);
        // A module folder that does not fit would be another folder.
        if (moduleFolder.size() >= nBufferChars)
            return pszBuffer;
        TzStrCopy(pszBuffer, nBufferChars, moduleFolder.c_str());
        // The low byte of the version is the major number: 0x0106, version 6.1, gives 6 and goes
        // on.
        if ((TzGetVersion() & 0xFF) < HOST_FIRST_SHELL_VERSION)
            return pszBuffer;

        const TzString iniPath = moduleFolder + HOST_SETTINGS_FILE_NAME;
        // Stays empty when there is no settings file, and the answer is then the local application
        // data folder itself. The 2 extra places are for the separator and the terminator.
        WCHAR szProductFolder[HOST_PRODUCT_FOLDER_CHARS + 2] = {};
        if (FileExists(iniPath.c_str())) {
            WCHAR szCompany[HOST_COMPANY_CHARS];
            TzGetPrivateProfileString(TZTEXT("OEM"), TZTEXT("CompanyID"), TZTEXT("0"), szCompany, HOST_COMPANY_CHARS,
                                      iniPath.c_str());
            // The text is compared as a number, and a missing CompanyID counts as 0.
            const BOOL bWithVersion = TzToInt(szCompany) != HOST_COMPANY_WITHOUT_VERSION;
            GetHostProductName(iniPath.c_str(), szProductFolder, HOST_PRODUCT_FOLDER_CHARS + 1, bWithVersion);
            TzStrCat(szProductFolder, HOST_PRODUCT_FOLDER_CHARS + 2, g_szSeparator);
        }

        WCHAR* pszKnown = nullptr;
        const bool bKnown = SUCCEEDED(LateSHGetKnownFolderPath(&TZ_FOLDERID_LOCAL_APPDATA, 0, nullptr, &pszKnown)) &&
                            pszKnown;
        if (bKnown)
            StoreUserFolder(pszKnown, szProductFolder, pszBuffer, nBufferChars);
        // The caller frees the path whether the query succeeded or not.
        TzCoTaskMemFree(pszKnown);
        // Ends the search even when the folder did not fit and the buffer still holds the module
        // folder; the older function is asked only when the newer one gave no path.
        if (bKnown)
            return pszBuffer;
        WCHAR szFolder[HOST_SHELL_PATH_CHARS] = {};
        if (SUCCEEDED(LateSHGetFolderPathW(nullptr, TZ_CSIDL_LOCAL_APPDATA, nullptr, TZ_SHGFP_TYPE_CURRENT, szFolder)))
            StoreUserFolder(szFolder, szProductFolder, pszBuffer, nBufferChars);
    } catch (...) {
        // Whatever the buffer holds at this point is the answer.
    }
    return pszBuffer;
}

// A failed module query leaves the empty text, not null, so callers have to check for both.
WCHAR* GetHostSettingsFolder(HMODULE hModule, WCHAR* pszBuffer, size_t nBufferChars)
{
    if (!pszBuffer || nBufferChars == 0)
        return nullptr;
    pszBuffer[0] = 0;
    WCHAR szModulePath[HOST_MODULE_PATH_CHARS];
    if (TzGetModuleFileName(hModule, szModulePath, HOST_MODULE_PATH_CHARS) == 0)
        return pszBuffer;
    return HostSettingsFolderOf(szModulePath, pszBuffer, nBufferChars);
}
