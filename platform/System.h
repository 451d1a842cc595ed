// Facts about the running system: its version and the user's locale.
#pragma once

#include "platform/Types.h"

// As GetVersion: the major version in the low byte, the minor version in
// the next. POSIX counts as a modern system (6.2).
DWORD TzGetVersion();

// The user's default locale as the system gives it. On Windows that is its
// identifier (*pLcid; the name is left empty). On POSIX it is the culture
// name (*pLcid is 0) of the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty: the language and territory of a name such as
// "de_DE.UTF-8" (codeset and modifier left out) give "de-DE"; "C", "POSIX"
// and no setting at all give "en-US". locale/UserLocale.h turns either into
// an identifier.
void TzGetUserLocale(LCID* pLcid, WCHAR* pszName, size_t nNameChars);

// Where that identifier came from, for people: "LANG=de_DE.UTF-8" on POSIX,
// "the user's default locale" on Windows.
void TzDescribeUserLocale(WCHAR* pszOut, size_t nOutChars);

// The number of processors this process may run threads on; at least 1.
UINT TzProcessorCount();

// Lets the calling thread sleep for about nMilliseconds.
void TzSleep(UINT nMilliseconds);

// The calling process's identifier.
DWORD TzProcessId();
