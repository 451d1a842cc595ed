// Basic types shared by every part of TarnZip.
//
// On Windows the real <windows.h> types are used, so our code and the Win32
// API agree without casts. On POSIX the same names are defined here with the
// same sizes. Text is UTF-16 on both: WCHAR is wchar_t on Windows and char16_t
// on POSIX (where wchar_t is 32 bits); TZTEXT("...") makes a literal of it.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define TZTEXT_(s) L##s
#define TZ_PATH_SEPARATOR L'\\'
#else
typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef unsigned char BYTE;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char16_t WCHAR;
typedef void* HANDLE;
typedef void* HMODULE;
typedef HMODULE HINSTANCE;
typedef void* LPVOID;
typedef uint32_t LCID;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define TZTEXT_(s) u##s
#define TZ_PATH_SEPARATOR u'/'
#endif

#define TZTEXT(s) TZTEXT_(s)

// Message box style and thread creation flags used by the plug-in.
#ifndef MB_OK
#define MB_OK 0x00000000
#endif
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif
#ifndef THREAD_PRIORITY_NORMAL
#define THREAD_PRIORITY_NORMAL 0
#endif
#ifndef GMEM_FIXED
#define GMEM_FIXED 0x0000
#endif
