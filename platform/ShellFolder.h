// The shell library, which names the user's folders, and the types of its
// two folder queries.
//
// On Windows it is the system's "Shell32.dll", loaded by name, and its
// functions are found by name. POSIX has no shell library: there the
// platform answers the same two queries itself, from the XDG base directory
// convention, and hands them out through the same lookup by name. The local
// application-data folder is $XDG_CONFIG_HOME when that is an absolute path,
// else $HOME/.config; with neither the queries fail.
#pragma once

#include "platform/Module.h"
#include "platform/Types.h"

#include <cstdint>

#ifndef _WIN32
typedef int32_t HRESULT;
typedef void* HWND;
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#endif

// FOLDERID_LocalAppData {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}.
inline constexpr GUID TZ_FOLDERID_LOCAL_APPDATA = {0xF1B32785,
                                                   0x6FBA,
                                                   0x4FCF,
                                                   {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
// CSIDL_LOCAL_APPDATA, the same folder for the older query.
constexpr int TZ_CSIDL_LOCAL_APPDATA = 0x001C;
// SHGFP_TYPE_CURRENT: the folder's current path.
constexpr DWORD TZ_SHGFP_TYPE_CURRENT = 0;

// SHGetKnownFolderPath: the path is allocated by the callee and freed by
// the caller with TzCoTaskMemFree.
typedef HRESULT(TZ_WINAPI* PFN_SHGETKNOWNFOLDERPATH)(const GUID* pFolderId, DWORD dwFlags, HANDLE hToken,
                                                     WCHAR** ppszPath);
// SHGetFolderPathW: the path goes into a buffer of 260 characters.
typedef HRESULT(TZ_WINAPI* PFN_SHGETFOLDERPATHW)(HWND hWnd, int nFolder, HANDLE hToken, DWORD dwFlags, WCHAR* pszPath);

// Loads the shell library; null when it cannot be had.
HMODULE TzLoadShellLibrary();
// One of the shell library's functions by name, null when it lacks it.
void* TzGetShellProc(HMODULE hShell, const char* pszName);
// Frees memory that a shell function allocated for its caller.
void TzCoTaskMemFree(void* p);
