// Reading a value from a private profile (ini) file, with the meaning of
// GetPrivateProfileStringW for one key of one section.
//
// Section and key names match without regard to case. The value is the
// text after "=", with blanks around it and one pair of enclosing quotes
// removed. A missing file, section or key gives the default (null counts as
// empty). A value longer than the buffer is cut to nSize - 1 characters.
// On POSIX the file may be UTF-8 (with or without a byte order mark) or
// UTF-16LE with its byte order mark; lines starting with ";" are comments,
// and the first section of a name is the one read.
#pragma once

#include "platform/Types.h"

// The number of characters stored, terminator not counted.
DWORD TzGetPrivateProfileString(const WCHAR* pszSection, const WCHAR* pszKey, const WCHAR* pszDefault,
                                WCHAR* pszReturned, DWORD nSize, const WCHAR* pszFileName);
