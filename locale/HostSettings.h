// The host's installation settings and the user settings folder derived
// from them.
//
// The folder of the module's own file may hold an installation settings
// file, "Program Settings.ini", naming the host product, its version and
// the OEM it was built for. The user settings folder is the local
// application-data folder, the folder separator, then "<product> v<version>"
// (the product alone for CompanyID 40) and the separator again.
//
// The separator is the platform's: "\" on Windows, "/" on POSIX. On POSIX
// the local application-data folder is the XDG configuration folder:
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config
// (platform/ShellFolder.h).
#pragma once

#include "platform/ShellFolder.h"
#include "platform/Types.h"

extern const WCHAR HOST_SETTINGS_FILE_NAME[]; // "Program Settings.ini"
constexpr size_t HOST_MODULE_PATH_CHARS = 260;
// The product folder name keeps at most this many characters.
constexpr size_t HOST_PRODUCT_FOLDER_CHARS = 128;
constexpr int HOST_COMPANY_WITHOUT_VERSION = 40;

// The user settings folder of the host product for the module hModule,
// ending with the separator, in pszBuffer (capacity nBufferChars). It is
// the module folder on a system older than major version 5, when neither
// folder query succeeds, or when the composed folder would not fit (it is
// never cut into another folder's name); the empty text when the module's
// path cannot be had. Null, with nothing written, for a null buffer or a
// capacity of 0.
WCHAR* GetHostSettingsFolder(HMODULE hModule, WCHAR* pszBuffer, size_t nBufferChars);
// The same for the module file at pszModulePath.
WCHAR* HostSettingsFolderOf(const WCHAR* pszModulePath, WCHAR* pszBuffer, size_t nBufferChars);

// "<ProductName> v<Version>" from the installation settings file, or the
// product name alone; cut to fit pszOut (capacity nOutChars). Returns pszOut.
WCHAR* GetHostProductName(const WCHAR* pszIniPath, WCHAR* pszOut, size_t nOutChars, BOOL bWithVersion);

// What a find-first query on the path finds: a file, or a folder. FALSE for
// a null path or when nothing is there.
BOOL FileExists(const WCHAR* pszPath);
BOOL DirectoryExists(const WCHAR* pszPath);

// The named function of the shell library, or pfnFallback. The library is
// loaded on the first call, once, and never freed.
void* ResolveShellFunction(const char* pszName, void* pfnFallback);

// The two folder queries, bound on their first call; when the shell library
// lacks one, that wrapper always fails with E_FAIL.
HRESULT LateSHGetKnownFolderPath(const GUID* pFolderId, DWORD dwFlags, HANDLE hToken, WCHAR** ppszPath);
HRESULT LateSHGetFolderPathW(HWND hWnd, int nFolder, HANDLE hToken, DWORD dwFlags, WCHAR* pszPath);
