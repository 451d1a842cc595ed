#include "platform/ShellOperands.h"

#include "platform/win32/CommandLine.h"

#include <algorithm>

namespace {

bool IsSeparator(WCHAR c)
{
    return c == L'\\' || c == L'/';
}

bool IsWildcard(WCHAR c)
{
    return c == L'*' || c == L'?';
}

// Where the last component starts: after the last separator, or after a
// drive's colon ("C:*.log" is relative to that drive's current folder).
size_t LastComponent(const TzString& path)
{
    size_t nStart = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i]))
            nStart = i + 1;
    if (nStart == 0 && path.size() >= 2 && path[1] == L':')
        nStart = 2;
    return nStart;
}

bool SameLetter(WCHAR a, WCHAR b)
{
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

bool Matches(const WCHAR* p, const WCHAR* n)
{
    // Backtracking to the last star is enough: a later star can only ever
    // take over what an earlier one would have matched.
    const WCHAR* pStar = nullptr;
    const WCHAR* nStar = nullptr;
    while (*n) {
        if (*p == L'*') {
            pStar = p++;
            nStar = n;
        } else if (*p && (*p == L'?' || SameLetter(*p, *n))) {
            ++p;
            ++n;
        } else if (pStar) {
            p = pStar + 1;
            n = ++nStar;
        } else {
            return false;
        }
    }
    while (*p == L'*')
        ++p;
    return *p == 0;
}

// The command line's arguments, split once, and how far the operands asked
// for have come along them.
struct TypedArguments {
    std::vector<TzTypedArgument> args;
    size_t nNext = 0;
};

TypedArguments& Arguments()
{
    static TypedArguments s_typed = {TzSplitCommandLine(GetCommandLineW()), 0};
    return s_typed;
}

} // namespace

std::vector<TzTypedArgument> TzSplitCommandLine(const WCHAR* pszCommandLine)
{
    std::vector<TzTypedArgument> args;
    const WCHAR* p = pszCommandLine ? pszCommandLine : L"";
    // The program's name: quotes only open and close quoting there.
    for (bool bInQuotes = false; *p && (bInQuotes || (*p != L' ' && *p != L'\t')); ++p)
        if (*p == L'"')
            bInQuotes = !bInQuotes;
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (!*p)
            break;
        TzTypedArgument arg;
        std::vector<bool> quoted;
        bool bInQuotes = false;
        auto emit = [&](WCHAR c) {
            arg.strText += c;
            quoted.push_back(bInQuotes);
        };
        while (*p && (bInQuotes || (*p != L' ' && *p != L'\t'))) {
            size_t nSlashes = 0;
            while (*p == L'\\') {
                ++nSlashes;
                ++p;
            }
            if (*p != L'"') {
                for (; nSlashes; --nSlashes)
                    emit(L'\\');
                if (*p && (bInQuotes || (*p != L' ' && *p != L'\t')))
                    emit(*p++);
                continue;
            }
            for (size_t i = 0; i < nSlashes / 2; ++i)
                emit(L'\\');
            if (nSlashes % 2) {
                emit(L'"');
            } else if (bInQuotes && p[1] == L'"') {
                emit(L'"');
                ++p;
            } else {
                bInQuotes = !bInQuotes;
            }
            ++p;
        }
        bool bBare = false, bQuoted = false;
        for (size_t i = LastComponent(arg.strText); i < arg.strText.size(); ++i)
            if (IsWildcard(arg.strText[i]))
                (quoted[i] ? bQuoted : bBare) = true;
        arg.bPattern = bBare && !bQuoted;
        args.push_back(arg);
    }
    return args;
}

bool TzMatchesPattern(const WCHAR* pszPattern, const WCHAR* pszName)
{
    if (Matches(pszPattern, pszName))
        return true;
    const size_t nPattern = TzStrLen(pszPattern);
    if (nPattern < 2 || pszPattern[nPattern - 2] != L'.' || pszPattern[nPattern - 1] != L'*' ||
        TzStrRChr(pszName, L'.'))
        return false;
    const TzString stem(pszPattern, nPattern - 2);
    return Matches(stem.c_str(), pszName);
}

std::vector<TzString> TzFindPatternMatches(const TzString& pattern)
{
    std::vector<TzString> names;
    const size_t nStart = LastComponent(pattern);
    const TzString folder = pattern.substr(0, nStart);
    const TzString component = pattern.substr(nStart);
    WIN32_FIND_DATAW data;
    // The system matches 8.3 aliases too ("*.hst" finds "x.hstx" by its
    // "X~1.HST"): its list is only a first cut, each long name is matched
    // again.
    HANDLE hFind = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do {
        const WCHAR* pszName = data.cFileName;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        if (TzStrCmp(pszName, L".") == 0 || TzStrCmp(pszName, L"..") == 0)
            continue;
        if (TzMatchesPattern(component.c_str(), pszName))
            names.push_back(pszName);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    std::sort(names.begin(), names.end(), [](const TzString& a, const TzString& b) {
        const int n = CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE);
        return n == CSTR_LESS_THAN || (n == CSTR_EQUAL && a < b);
    });
    for (TzString& name : names)
        name = folder + name;
    return names;
}

TzOperandExpansion TzExpandOperand(const std::string& operand, std::vector<std::string>* pNames)
{
    TypedArguments& typed = Arguments();
    const TzString text = TzFromUtf8(operand);
    for (size_t i = typed.nNext; i < typed.args.size(); ++i) {
        if (typed.args[i].strText != text)
            continue;
        typed.nNext = i + 1;
        if (!typed.args[i].bPattern)
            return TZ_OPERAND_AS_TYPED;
        pNames->clear();
        for (const TzString& name : TzFindPatternMatches(text))
            pNames->push_back(TzToUtf8(name));
        return pNames->empty() ? TZ_OPERAND_NO_MATCH : TZ_OPERAND_EXPANDED;
    }
    return TZ_OPERAND_AS_TYPED;
}

char TzSeparatorTypedIn(const std::string& folder)
{
    const size_t n = folder.find_last_of("\\/");
    return n == std::string::npos ? '\\' : folder[n];
}

TzNameQuoting TzShellQuoting()
{
    return TZ_QUOTE_CMD;
}
