#include "platform/PendingFile.h"

#include "platform/Text.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int PENDING_SLOTS = 32;
constexpr size_t PENDING_PATH_BYTES = 4096;

enum { SLOT_FREE, SLOT_FILLING, SLOT_READY };

struct PendingSlot {
    std::atomic<int> nState {SLOT_FREE};
    char szPath[PENDING_PATH_BYTES];
};
PendingSlot g_pending[PENDING_SLOTS];

void OnEndingSignal(int nSignal)
{
    TzRemovePendingFiles();
    _exit(128 + nSignal);
}

} // namespace

int TzNotePendingFile(const WCHAR* pszPath)
{
    const std::string path = TzToUtf8(pszPath);
    if (path.empty() || path.size() >= PENDING_PATH_BYTES)
        return -1;
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        int nFree = SLOT_FREE;
        if (g_pending[i].nState.compare_exchange_strong(nFree, SLOT_FILLING)) {
            std::memcpy(g_pending[i].szPath, path.c_str(), path.size() + 1);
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
            ::unlink(slot.szPath);
}

void TzRemovePendingFilesOnSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, nSignal);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(nSignal, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}
