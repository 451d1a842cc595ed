/*
 * Keeps paths in a fixed table whose slots go from free through filling to ready by atomic state
 * changes; removal skips a slot still being filled.
 */
#include "platform/PendingFile.h"

#include "platform/PendingPath.h"

#include <atomic>

namespace {

constexpr int PENDING_SLOTS = 32;

enum { SLOT_FREE, SLOT_FILLING, SLOT_READY };

struct PendingSlot {
    std::atomic<int> nState {SLOT_FREE};
    TzPendingPath path;
};
PendingSlot g_pending[PENDING_SLOTS];

} // namespace

int TzNotePendingFile(const WCHAR* pszPath)
{
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        int nFree = SLOT_FREE;
        // Only one thread can win this exchange, so no two fill the same slot.
        if (g_pending[i].nState.compare_exchange_strong(nFree, SLOT_FILLING)) {
            if (!TzMakePendingPath(pszPath, &g_pending[i].path)) {
                g_pending[i].nState.store(SLOT_FREE);
                return -1;
            }
            // Set after the path is complete, since removal acts on ready slots.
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
            TzRemovePendingPath(slot.path);
}
