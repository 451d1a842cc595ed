/*
 * Reads a number with strtol and accepts it only when nothing is left over.
 */
#include "cli/ToolCommand.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

bool ParseToolNumber(const std::string& text, int* pValue)
{
    const bool bHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* psz = text.c_str() + (bHex ? 2 : 0);
    if (!*psz)
        return false;
    char* pEnd = nullptr;
    errno = 0;
    long nValue = std::strtol(psz, &pEnd, bHex ? 16 : 10);
    // A 64-bit long holds 2147483648, so ERANGE alone is not enough.
    if (*pEnd || errno == ERANGE || nValue < INT32_MIN || nValue > INT32_MAX)
        return false;
    *pValue = (int)nValue;
    return true;
}
