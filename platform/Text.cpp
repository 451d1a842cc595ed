/*
 * Handles zero-terminated UTF-16 text: bounded copying and appending, comparison, search, number
 * reading, formatting and conversion to and from UTF-8. Copying is appending to an emptied buffer,
 * so both cut by one rule. The two converters mirror each other: Utf8Sequence checks the bytes for
 * TzFromUtf8, which turns a rejected byte into a low surrogate that TzToUtf8 recognises and turns
 * back.
 */
#include "platform/Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

size_t TzStrLen(const WCHAR* psz)
{
    size_t n = 0;
    // A null text has length 0, which also makes a null needle match at once in TzStrStr.
    if (psz)
        while (psz[n])
            ++n;
    return n;
}

BOOL TzStrCopy(WCHAR* pszDest, size_t nCap, const WCHAR* psz)
{
    if (!pszDest || nCap == 0)
        return FALSE;
    pszDest[0] = 0;
    return TzStrCat(pszDest, nCap, psz);
}

BOOL TzStrCat(WCHAR* pszDest, size_t nCap, const WCHAR* psz)
{
    if (!pszDest || nCap == 0)
        return FALSE;
    size_t n = TzStrLen(pszDest);
    if (n >= nCap) {
        pszDest[nCap - 1] = 0;
        return FALSE;
    }
    if (!psz)
        return TRUE;
    // One place is kept for the terminator: with room for 4, "abc" fits whole, while "abcd" is
    // stored as "abc" and leaves psz at the "d", so the result is FALSE.
    while (*psz && n + 1 < nCap)
        pszDest[n++] = *psz++;
    pszDest[n] = 0;
    return *psz == 0;
}

int TzStrCmp(const WCHAR* a, const WCHAR* b)
{
    // Testing a alone is enough: if b ends first, its terminator differs from *a and stops the
    // loop.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return (int)(unsigned)*a - (int)(unsigned)*b;
}

WCHAR TzToUpper(WCHAR c)
{
    return (c >= 'a' && c <= 'z') ? (WCHAR)(c - 'a' + 'A') : c;
}

WCHAR TzToLower(WCHAR c)
{
    return (c >= 'A' && c <= 'Z') ? (WCHAR)(c - 'A' + 'a') : c;
}

int TzStrICmp(const WCHAR* a, const WCHAR* b)
{
    while (*a && TzToLower(*a) == TzToLower(*b)) {
        ++a;
        ++b;
    }
    return (int)(unsigned)TzToLower(*a) - (int)(unsigned)TzToLower(*b);
}

const WCHAR* TzStrStr(const WCHAR* pszHaystack, const WCHAR* pszNeedle)
{
    size_t n = TzStrLen(pszNeedle);
    if (n == 0)
        return pszHaystack;
    for (const WCHAR* p = pszHaystack; *p; ++p) {
        size_t i = 0;
        // The needle has no zero in its first n units, so the haystack's terminator is a mismatch
        // and stops the scan before it runs past the end.
        while (i < n && p[i] == pszNeedle[i])
            ++i;
        if (i == n)
            return p;
    }
    return nullptr;
}

const WCHAR* TzStrRChr(const WCHAR* psz, WCHAR c)
{
    const WCHAR* pLast = nullptr;
    for (; *psz; ++psz)
        if (*psz == c)
            pLast = psz;
    return pLast;
}

int TzToInt(const WCHAR* psz)
{
    if (!psz)
        return 0;
    while (*psz == ' ' || (*psz >= 9 && *psz <= 13))
        ++psz;
    bool bNegative = false;
    if (*psz == '+' || *psz == '-')
        bNegative = *psz++ == '-';
    // Accumulate in unsigned arithmetic so that overlong digit runs wrap
    // instead of overflowing a signed value.
    unsigned int nValue = 0;
    while (*psz >= '0' && *psz <= '9')
        nValue = nValue * 10u + (unsigned int)(*psz++ - '0');
    // Negating in unsigned arithmetic lets -2147483648 through, whose positive counterpart no int
    // can hold.
    return bNegative ? (int)(0u - nValue) : (int)nValue;
}

BOOL TzFormat(WCHAR* pszDest, size_t nCap, const char* pszFormat, ...)
{
    if (!pszDest || nCap == 0)
        return FALSE;
    char szNarrow[1024];
    va_list args;
    va_start(args, pszFormat);
    int n = vsnprintf(szNarrow, sizeof szNarrow, pszFormat, args);
    va_end(args);
    if (n < 0) {
        pszDest[0] = 0;
        return FALSE;
    }
    size_t i = 0;
    for (; szNarrow[i] && i + 1 < nCap; ++i)
        pszDest[i] = (WCHAR)(unsigned char)szNarrow[i];
    pszDest[i] = 0;
    // n is the length of the whole result, even where szNarrow cut it at 1023 characters, so
    // either cut makes the two differ: "12345" with nCap 4 stores 3 of 5.
    return (size_t)n == i;
}

std::string TzToUtf8(const WCHAR* psz)
{
    std::string out;
    if (!psz)
        return out;
    for (size_t i = 0; psz[i]; ++i) {
        uint32_t c = (uint16_t)psz[i];
        if (c >= 0xD800 && c <= 0xDBFF && (uint16_t)psz[i + 1] >= 0xDC00 && (uint16_t)psz[i + 1] <= 0xDFFF) {
            // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint16_t)psz[i + 1] - 0xDC00);
            ++i;
        } else if (c >= TZ_ESCAPED_BYTE_FIRST && c <= TZ_ESCAPED_BYTE_LAST) {
            out += (char)(c - 0xDC00); // a byte that was not UTF-8, given back as it was
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // any other lone surrogate has no byte form
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string TzToUtf8(const TzString& s)
{
    return TzToUtf8(s.c_str());
}

namespace {

// The length of the well-formed UTF-8 sequence at p (1 to 4) and its code
// point, or 0 when the bytes there are not one: a stray continuation byte,
// a cut sequence, an overlong form, a surrogate or a value above U+10FFFF.
// Only the shortest forms of scalar values count, so no decoded text holds
// a lone surrogate and the escapes below cannot be confused with a decoded
// character.
size_t Utf8Sequence(const unsigned char* p, uint32_t* pCode)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        *pCode = c;
        return 1;
    }
    size_t n;
    uint32_t nMin;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        nMin = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        nMin = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        nMin = 0x10000;
    } else {
        return 0;
    }
    // The mask drops the lead byte's length bits, keeping 5, 4 or 3 bits for n of 2, 3 or 4. E2 82
    // AC starts as 0x2, grows to 0x82 and ends as 0x20AC.
    uint32_t nCode = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) // the terminator stops here too
            return 0;
        nCode = (nCode << 6) | (p[k] & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to 0xD800; both are refused here.
    if (nCode < nMin || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF))
        return 0;
    *pCode = nCode;
    return n;
}

} // namespace

TzString TzFromUtf8(const char* psz)
{
    TzString out;
    if (!psz)
        return out;
    const unsigned char* p = (const unsigned char*)psz;
    while (*p) {
        uint32_t c;
        const size_t n = Utf8Sequence(p, &c);
        if (n == 0) {
            // Just one byte is taken, so decoding resumes at the very next: E2 82 41 gives 0xDCE2,
            // 0xDC82 and then a plain A.
            out += (WCHAR)(0xDC00 + *p++); // 0x80..0xFF: U+DC80..U+DCFF
            continue;
        }
        p += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (WCHAR)(0xD800 + (c >> 10));
            out += (WCHAR)(0xDC00 + (c & 0x3FF));
        } else {
            out += (WCHAR)c;
        }
    }
    return out;
}

TzString TzFromUtf8(const std::string& s)
{
    // The text ends at the first zero byte, even if s goes on after it.
    return TzFromUtf8(s.c_str());
}
