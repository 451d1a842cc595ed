#include "platform/FileSearch.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

// "?" is one character, "*" any run; ASCII letters fold to one case. A
// failed "*" only ever has to resume from its latest position, so the match
// takes linear time per star rather than backtracking exponentially.
bool MatchName(const WCHAR* pszPattern, const WCHAR* pszName)
{
    const WCHAR* pStar = nullptr;
    const WCHAR* pResume = nullptr;
    while (*pszName) {
        if (*pszPattern == '*') {
            pStar = pszPattern++;
            pResume = pszName;
        } else if (*pszPattern == '?' || (*pszPattern && TzToLower(*pszPattern) == TzToLower(*pszName))) {
            ++pszPattern;
            ++pszName;
        } else if (pStar) {
            pszPattern = pStar + 1;
            pszName = ++pResume;
        } else {
            return false;
        }
    }
    while (*pszPattern == '*')
        ++pszPattern;
    return *pszPattern == 0;
}

bool IsRegularFile(int fdFolder, const dirent& entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::fstatat(fdFolder, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

} // namespace

BOOL CFileSearch::FindFirst(const WCHAR* pszPattern)
{
    Close();
    const std::string pattern = TzToUtf8(pszPattern);
    const size_t nSlash = pattern.rfind('/');
    const std::string folder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : pattern.substr(0, nSlash);
    const TzString namePattern = TzFromUtf8(nSlash == std::string::npos ? pattern : pattern.substr(nSlash + 1));

    DIR* pDir = ::opendir(folder.c_str());
    if (!pDir)
        return FALSE;
    // Only regular files: a folder is never yielded, and a device or pipe
    // under a matching name would block whoever opens it.
    while (const dirent* pEntry = ::readdir(pDir)) {
        TzString wide = TzFromUtf8(pEntry->d_name);
        if (MatchName(namePattern.c_str(), wide.c_str()) && IsRegularFile(::dirfd(pDir), *pEntry))
            m_names.push_back(std::move(wide));
    }
    ::closedir(pDir);
    std::sort(m_names.begin(), m_names.end());
    return !m_names.empty();
}
