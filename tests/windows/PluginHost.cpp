/*
 * Wraps a loaded DLL and its two entry points, and adds the file, path and folder helpers that
 * tests need around it. A successful Load must come before calls through the host, because the
 * module handle and both function pointers are set and cleared together. WaitForJob polls through
 * the same pointer, so the module has to stay loaded until it returns. The environment helpers
 * yield an empty string when a variable is unusable.
 */
#include "PluginHost.h"

#include <filesystem>
#include <vector>

bool CPluginHost::Load(const std::wstring& dllPath)
{
    // Releases any earlier module first; overwriting its handle would leave that library loaded
    // for good.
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
        // With one export missing, this drops the module and the pointer that was found, so
        // IsLoaded is false after a failed Load.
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
    // On a timeout the result is still 1, so callers must compare it with the status they expect.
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
    // A value that doesn't fit returns the size needed, terminator included, so 2047 characters is
    // the longest accepted.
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

HostBytes ReadFileW(const std::wstring& path)
{
    HostBytes data;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    static BYTE buffer[65536];
    DWORD n = 0;
    // At the end of the file ReadFile succeeds with n at 0, which ends the loop.
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        data.insert(data.end(), buffer, buffer + n);
    CloseHandle(h);
    return data;
}

bool WriteFileW(const std::wstring& path, const HostBytes& data)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    // Empty data needs no write, since CREATE_ALWAYS has already left a file of zero length.
    const bool bOk = data.empty() || (WriteFile(h, data.data(), (DWORD)data.size(), &n, nullptr) && n == data.size());
    CloseHandle(h);
    return bOk;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool OpensExclusively(const std::wstring& path)
{
    // Share mode 0 conflicts with any handle already open for reading or writing; a missing file
    // also gives false.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

std::wstring MakeHostFolder(const wchar_t* pszPrefix)
{
    wchar_t szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    // Process numbers come again (Wine's are small), and a killed run leaves
    // its folders behind: only a folder made here and now is taken.
    static int nCounter = 0;
    std::filesystem::create_directories(szTemp);
    std::wstring folder;
    // create_directory returns false for an existing folder, so if number 1 is taken the loop
    // tries 2; other errors throw.
    do
        folder = std::wstring(szTemp) + pszPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++nCounter);
    while (!std::filesystem::create_directory(folder));
    return folder;
}
