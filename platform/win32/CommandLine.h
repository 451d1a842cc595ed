// The pieces of the Windows operand expansion (platform/ShellOperands.h),
// open to the tests.
#pragma once

#include "platform/Text.h"

#include <vector>

struct TzTypedArgument {
    TzString strText;
    // A * or ? in the last component, every one of them typed outside quotes.
    bool bPattern = false;
};

// Splits a command line into the arguments after the program's name, as the
// C runtime splits it for argv: white space outside quotes separates; 2n
// backslashes before a quote give n and the quote opens or closes quoting,
// 2n+1 give n and a literal quote; "" inside quotes is a literal quote;
// other backslashes are literal. The program's name ends at the first white
// space outside quotes, and knows no escapes.
std::vector<TzTypedArgument> TzSplitCommandLine(const WCHAR* pszCommandLine);

// TRUE when the name matches the pattern: * any run of characters, ? one
// character, other characters themselves without regard to case. A
// trailing ".*" may also match nothing, dot included, as "*.*" matches
// every name at the prompt.
bool TzMatchesPattern(const WCHAR* pszPattern, const WCHAR* pszName);

// The files and folders the pattern's last component matches in the folder
// before it (kept as typed), hidden and system files left out, sorted by
// name without regard to case.
std::vector<TzString> TzFindPatternMatches(const TzString& pattern);
