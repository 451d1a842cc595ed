#include "platform/PendingFile.h"

#include "platform/Text.h"

#include <atomic>

namespace {

constexpr int PENDING_SLOTS = 32;
constexpr size_t PENDING_PATH_CHARS = 1024;

enum { SLOT_FREE, SLOT_FILLING, SLOT_READY };

struct PendingSlot {
    std::atomic<int> nState {SLOT_FREE};
    WCHAR szPath[PENDING_PATH_CHARS];
};
PendingSlot g_pending[PENDING_SLOTS];

BOOL WINAPI OnConsoleBreak(DWORD dwEvent)
{
    TzRemovePendingFiles();
    // As a POSIX shell reports SIGINT and SIGTERM.
    ExitProcess(dwEvent == CTRL_C_EVENT ? 130 : 143);
    return TRUE;
}

} // namespace

int TzNotePendingFile(const WCHAR* pszPath)
{
    const size_t nChars = TzStrLen(pszPath);
    if (nChars == 0 || nChars >= PENDING_PATH_CHARS)
        return -1;
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        int nFree = SLOT_FREE;
        if (g_pending[i].nState.compare_exchange_strong(nFree, SLOT_FILLING)) {
            TzStrCopy(g_pending[i].szPath, PENDING_PATH_CHARS, pszPath);
            g_pending[i].nState.store(SLOT_READY);
            return i;
        }
    }
    return -1;
}

void TzForgetPendingFile(int nSlot)
{
    if (nSlot >= 0 && nSlot < PENDING_SLOTS)
        g_pending[nSlot].nState.store(SLOT_FREE);
}

void TzRemovePendingFiles()
{
    for (PendingSlot& slot : g_pending)
        if (slot.nState.load() == SLOT_READY)
            DeleteFileW(slot.szPath);
}

void TzRemovePendingFilesOnSignals()
{
    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}
