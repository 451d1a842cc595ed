// A host of our own for the plug-in: loads TarnZip.dll by path, as the real
// host does, and drives it through its two exports only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

typedef int(__cdecl* PFN_ZIP_FUNCTION)(int nOperation, int nMode, const wchar_t* pszStartDate, const wchar_t* pszPath,
                                       const wchar_t* pszTargetPath, int nGroup, int nDays);
typedef int(__cdecl* PFN_GET_ZIP_STATUS)(void);

class CPluginHost {
public:
    ~CPluginHost() { Free(); }

    // LoadLibraryW and GetProcAddress; FALSE when either fails.
    bool Load(const std::wstring& dllPath);
    // FreeLibrary; TRUE when the library was loaded and is now released.
    bool Free();
    bool IsLoaded() const { return m_hModule != nullptr; }

    int ZipFunction(int nOperation, int nMode, const wchar_t* pszStartDate, const wchar_t* pszPath,
                    const wchar_t* pszTargetPath, int nGroup, int nDays)
    {
        return m_pfnZipFunction(nOperation, nMode, pszStartDate, pszPath, pszTargetPath, nGroup, nDays);
    }
    int GetZipStatus() { return m_pfnGetZipStatus(); }
    // Polls until the status is no longer 1; returns the last status seen.
    int WaitForJob(DWORD dwTimeoutMs = 120000);

private:
    HMODULE m_hModule = nullptr;
    PFN_ZIP_FUNCTION m_pfnZipFunction = nullptr;
    PFN_GET_ZIP_STATUS m_pfnGetZipStatus = nullptr;
};

// The exports' values, as a host writes them down.
constexpr int OP_COMPRESS = 1;
constexpr int OP_DECOMPRESS = 2;
constexpr int MODE_BATCH = 2;
constexpr int STATUS_IDLE = 0;
constexpr int STATUS_RUNNING = 1;
constexpr int STATUS_DONE = 2;
constexpr int STATUS_STOPPED = 3;
constexpr int START_OK = 0;
constexpr int START_BUSY = 1;
constexpr int START_NO_THREAD = 2;

typedef std::vector<uint8_t> HostBytes;

// Whole files through the Win32 API, as the host would handle them.
HostBytes ReadFileW(const std::wstring& path);
bool WriteFileW(const std::wstring& path, const HostBytes& data);
bool Exists(const std::wstring& path);
// TRUE when nobody else holds the file open: an exclusive open succeeds.
bool OpensExclusively(const std::wstring& path);

// A new folder under the temporary folder, named after the prefix, the
// process and a counter, so test programs run side by side never share one;
// never one that was there before the call.
std::wstring MakeHostFolder(const wchar_t* pszPrefix);

// Paths handed to the tests by CTest, made absolute Windows paths.
std::wstring PluginDllPath();
std::wstring ToolPath();
std::wstring FullPathFromEnvironment(const wchar_t* pszVariable);
