#include "PluginHost.h"

#include <vector>

bool CPluginHost::Load(const std::wstring& dllPath)
{
    Free();
    m_hModule = LoadLibraryW(dllPath.c_str());
    if (!m_hModule)
        return false;
    // Through void*: FARPROC is only a placeholder for the real signature.
    m_pfnZipFunction = reinterpret_cast<PFN_ZIP_FUNCTION>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "ZipFunction")));
    m_pfnGetZipStatus = reinterpret_cast<PFN_GET_ZIP_STATUS>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "GetZipStatus")));
    if (!m_pfnZipFunction || !m_pfnGetZipStatus) {
        Free();
        return false;
    }
    return true;
}

bool CPluginHost::Free()
{
    if (!m_hModule)
        return false;
    BOOL bFreed = FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_pfnZipFunction = nullptr;
    m_pfnGetZipStatus = nullptr;
    return bFreed != FALSE;
}

int CPluginHost::WaitForJob(DWORD dwTimeoutMs)
{
    const ULONGLONG nEnd = GetTickCount64() + dwTimeoutMs;
    int nStatus = GetZipStatus();
    while (nStatus == 1 && GetTickCount64() < nEnd) {
        Sleep(2);
        nStatus = GetZipStatus();
    }
    return nStatus;
}

std::wstring FullPathFromEnvironment(const wchar_t* pszVariable)
{
    wchar_t szValue[2048];
    DWORD n = GetEnvironmentVariableW(pszVariable, szValue, 2048);
    if (n == 0 || n >= 2048)
        return std::wstring();
    // CTest hands over the build tree's POSIX paths; Wine maps them onto a
    // drive once they are absolute Windows paths with backslashes.
    for (DWORD i = 0; i < n; ++i)
        if (szValue[i] == L'/')
            szValue[i] = L'\\';
    wchar_t szFull[2048];
    DWORD nFull = GetFullPathNameW(szValue, 2048, szFull, nullptr);
    return nFull == 0 || nFull >= 2048 ? std::wstring(szValue) : std::wstring(szFull);
}

std::wstring PluginDllPath()
{
    return FullPathFromEnvironment(L"TARNZIP_DLL");
}

std::wstring ToolPath()
{
    return FullPathFromEnvironment(L"TARNZIP_TOOL");
}
