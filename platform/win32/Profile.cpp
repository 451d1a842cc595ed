#include "platform/Profile.h"

DWORD TzGetPrivateProfileString(const WCHAR* pszSection, const WCHAR* pszKey, const WCHAR* pszDefault,
                                WCHAR* pszReturned, DWORD nSize, const WCHAR* pszFileName)
{
    if (!pszReturned || nSize == 0)
        return 0;
    // Null section or key would list names instead of reading one value.
    if (!pszSection || !pszKey) {
        pszReturned[0] = 0;
        return 0;
    }
    return GetPrivateProfileStringW(pszSection, pszKey, pszDefault, pszReturned, nSize, pszFileName);
}
