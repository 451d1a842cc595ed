// Zero-terminated UTF-16 text in fixed buffers, and UTF-8 at the edges.
//
// Every copy into a fixed buffer takes the buffer's capacity in WCHARs and
// always leaves the buffer terminated; the result tells whether the whole
// text fitted, so callers that must not cut a path can refuse it.
#pragma once

#include "platform/Types.h"

#include <string>

typedef std::basic_string<WCHAR> TzString;

size_t TzStrLen(const WCHAR* psz);
// Copies psz into pszDest (capacity nCap, > 0). FALSE when it was cut.
BOOL TzStrCopy(WCHAR* pszDest, size_t nCap, const WCHAR* psz);
// Appends psz to pszDest. FALSE when the result was cut.
BOOL TzStrCat(WCHAR* pszDest, size_t nCap, const WCHAR* psz);
int TzStrCmp(const WCHAR* a, const WCHAR* b);
// Compares with ASCII letters folded to one case (the only folding the
// system's names need: extensions, culture names, wildcards).
int TzStrICmp(const WCHAR* a, const WCHAR* b);
WCHAR TzToUpper(WCHAR c);
WCHAR TzToLower(WCHAR c);
const WCHAR* TzStrStr(const WCHAR* pszHaystack, const WCHAR* pszNeedle);
const WCHAR* TzStrRChr(const WCHAR* psz, WCHAR c);
// Leading white space, an optional sign and decimal digits, as _wtoi reads them.
int TzToInt(const WCHAR* psz);
// printf-style formatting of an ASCII format with ASCII arguments, widened.
// FALSE when the result was cut to nCap - 1 characters.
BOOL TzFormat(WCHAR* pszDest, size_t nCap, const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// UTF-8 to and from our texts, losslessly for any bytes: a byte that is
// not part of well-formed UTF-8 becomes the lone low surrogate U+DC80 to
// U+DCFF (0x80 to 0xFF) and turns back into that byte. POSIX file names
// may hold any bytes; this way every name that can be listed can be
// opened, and TzToUtf8 gives back the original bytes of a name (to print
// it escaped, say). A lone surrogate outside those 128 has no bytes and
// becomes U+FFFD.
constexpr WCHAR TZ_ESCAPED_BYTE_FIRST = 0xDC80;
constexpr WCHAR TZ_ESCAPED_BYTE_LAST = 0xDCFF;
std::string TzToUtf8(const WCHAR* psz);
std::string TzToUtf8(const TzString& s);
TzString TzFromUtf8(const char* psz);
TzString TzFromUtf8(const std::string& s);
