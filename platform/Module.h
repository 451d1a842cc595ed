// Module files and libraries loaded at run time: the paths of modules, and
// loading, freeing and resolving libraries by name.
//
// A module handle names a loaded module, as on Windows. On POSIX it is the
// handle dlopen gives for the module; the program itself is named by the
// null handle. Handles are counted as LoadLibrary counts them: each
// TzLoadLibrary wants one TzFreeLibrary; TzGetModuleHandle adds no count.
#pragma once

#include "platform/Types.h"

// The calling convention of Windows API functions and of the host's
// stdcall entry points; the platform's default on POSIX.
#ifdef _WIN32
#define TZ_WINAPI __stdcall
#else
#define TZ_WINAPI
#endif

typedef void (*TZ_PROC)();

// The full path of the module's file (hModule null: the process's main
// file) into pszPath (capacity nChars). The length on success; 0, with the
// empty text, when the module is unknown or its path does not fit: a cut
// path would name another file.
DWORD TzGetModuleFileName(HMODULE hModule, WCHAR* pszPath, DWORD nChars);

// The handle of a module that is already loaded, null when it is not.
HMODULE TzGetModuleHandle(const WCHAR* pszName);

// Loads a library by path, or by a bare name through the platform's library
// search. Null on failure.
HMODULE TzLoadLibrary(const WCHAR* pszPath);
BOOL TzFreeLibrary(HMODULE hModule);

// Loads a library that other software installs (the host's language
// library, a system library) by its bare file name, from the host
// program's own folder or the system folder only: never from the working
// folder or the PATH, where anyone may have put a file of that name. On
// Windows that is the restricted search where the system has it
// (LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32),
// else a full path in either folder; on POSIX the loader's own search,
// which never looks in the working folder. Null on failure, and for a name
// with a folder in it.
HMODULE TzLoadNamedLibrary(const WCHAR* pszName);

// The address of an exported function, null when there is none. A stdcall
// name decorated the 32-bit Windows way ("_Name@8") is looked up on POSIX
// as the plain C name it decorates ("Name"): an ELF symbol cannot hold the
// "@", so that is the name the same entry point has in a POSIX library.
TZ_PROC TzGetProcAddress(HMODULE hModule, const char* pszName);

// The file name under which the platform's library search finds the
// library that Windows calls pszWindowsName: "Kestrel.dll" is itself on
// Windows and "libKestrel.so" on POSIX. FALSE when it does not fit.
BOOL TzPlatformLibraryName(const WCHAR* pszWindowsName, WCHAR* pszOut, size_t nOutChars);
