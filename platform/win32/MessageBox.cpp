#include "platform/MessageBox.h"

#include "platform/CriticalSection.h"
#include "platform/Text.h"

namespace {

CCriticalSection g_sinkLock;
AFX_MESSAGE_SINK g_pfnSink = nullptr;
void* g_pSinkContext = nullptr;

// Test runs set this to a file name: messages are appended to it as UTF-8
// lines instead of waiting for someone to close a box.
const WCHAR MESSAGE_LOG_VARIABLE[] = L"TARNZIP_MESSAGE_LOG";

bool AppendToMessageLog(const WCHAR* pszText)
{
    WCHAR szPath[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableW(MESSAGE_LOG_VARIABLE, szPath, sizeof szPath / sizeof szPath[0]);
    if (n == 0 || n >= sizeof szPath / sizeof szPath[0])
        return false;
    // Appends from several processes or threads never overwrite each other.
    HANDLE hLog = CreateFileW(szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hLog != INVALID_HANDLE_VALUE) {
        std::string line = TzToUtf8(pszText) + "\n";
        DWORD dwDone = 0;
        WriteFile(hLog, line.data(), (DWORD)line.size(), &dwDone, nullptr);
        CloseHandle(hLog);
    }
    // Even when the log cannot be written, a test run must not block.
    return true;
}

// The name of the module holding this code (the DLL, or the program it is
// linked into), without its folder and extension.
void GetModuleCaption(WCHAR* pszCaption, size_t nCap)
{
    HMODULE hModule = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&GetModuleCaption), &hModule);
    WCHAR szPath[MAX_PATH];
    DWORD n = GetModuleFileNameW(hModule, szPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        TzStrCopy(pszCaption, nCap, L"TarnZip");
        return;
    }
    const WCHAR* pszName = szPath;
    for (const WCHAR* p = szPath; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            pszName = p + 1;
    TzStrCopy(pszCaption, nCap, pszName);
    if (WCHAR* pDot = const_cast<WCHAR*>(TzStrRChr(pszCaption, L'.')))
        *pDot = 0;
}

} // namespace

void AfxSetMessageSink(AFX_MESSAGE_SINK pfnSink, void* pContext)
{
    CSingleLock lock(g_sinkLock);
    g_pfnSink = pfnSink;
    g_pSinkContext = pContext;
}

int AfxMessageBox(const WCHAR* pszText, UINT nType, UINT)
{
    {
        // Called under the lock, so that no sink is called once it has
        // been removed.
        CSingleLock lock(g_sinkLock);
        if (g_pfnSink) {
            g_pfnSink(pszText, g_pSinkContext);
            return IDOK;
        }
    }
    if (AppendToMessageLog(pszText))
        return IDOK;
    WCHAR szCaption[MAX_PATH];
    GetModuleCaption(szCaption, MAX_PATH);
    return MessageBoxW(nullptr, pszText, szCaption, nType);
}
