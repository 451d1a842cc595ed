#include "platform/PendingFile.h"

#include "platform/FaultInjection.h"
#include "platform/Text.h"

#include <cstring>
#include <cwchar>

namespace {

BOOL WINAPI OnConsoleBreak(DWORD dwEvent)
{
    TzRemovePendingFiles();
    TzWriteEndingText();
    // As a POSIX shell reports SIGINT and SIGTERM.
    ExitProcess(dwEvent == CTRL_C_EVENT ? 130 : 143);
    return TRUE;
}

// The console's events cannot be sent to a program under every system the
// tests run on: TARNZIP_TEST_CONSOLE_EVENT=EVENT@KIND:N makes the program
// take EVENT (ctrl-c, ctrl-break or close) at its Nth file operation of
// KIND (read, write, flush or rename), as the console delivers it: on a thread
// of its own, while the operation waits.
DWORD g_dwTestEvent = 0;

DWORD WINAPI DeliverTestEvent(LPVOID)
{
    OnConsoleBreak(g_dwTestEvent);
    return 0;
}

void TakeTestEvent()
{
    HANDLE hThread = CreateThread(nullptr, 0, DeliverTestEvent, nullptr, 0, nullptr);
    if (!hThread)
        return;
    CloseHandle(hThread);
    // The handler ends the process.
    Sleep(INFINITE);
}

void ArmTestEvent()
{
    WCHAR sz[64];
    const DWORD n = GetEnvironmentVariableW(L"TARNZIP_TEST_CONSOLE_EVENT", sz, 64);
    if (n == 0 || n >= 64)
        return;
    const struct {
        const WCHAR* pszName;
        DWORD dwEvent;
    } events[] = {{L"ctrl-c@", CTRL_C_EVENT}, {L"ctrl-break@", CTRL_BREAK_EVENT}, {L"close@", CTRL_CLOSE_EVENT}};
    const struct {
        const WCHAR* pszName;
        unsigned nKind;
    } kinds[] = {{L"read:", TZ_FAULT_READ},
                 {L"write:", TZ_FAULT_WRITE},
                 {L"flush:", TZ_FAULT_FLUSH},
                 {L"rename:", TZ_FAULT_RENAME}};
    const WCHAR* p = sz;
    DWORD dwEvent = (DWORD)-1;
    for (const auto& event : events)
        if (wcsncmp(p, event.pszName, wcslen(event.pszName)) == 0) {
            dwEvent = event.dwEvent;
            p += wcslen(event.pszName);
        }
    unsigned nKind = 0;
    for (const auto& kind : kinds)
        if (wcsncmp(p, kind.pszName, wcslen(kind.pszName)) == 0) {
            nKind = kind.nKind;
            p += wcslen(kind.pszName);
        }
    const int nNth = TzToInt(p);
    if (dwEvent == (DWORD)-1 || nKind == 0 || nNth < 1)
        return;
    g_dwTestEvent = dwEvent;
    TzArmFaultHook(nKind, nNth, TakeTestEvent);
}

} // namespace

void TzRemovePendingFilesOnSignals()
{
    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
    ArmTestEvent();
}

CPendingFileCreation::CPendingFileCreation() = default;
CPendingFileCreation::~CPendingFileCreation() = default;
