/*
 * Each slot goes from free through filling to ready by atomic steps, so the removal sweep uses a
 * path only once it is wholly written. The ending text is published likewise: bytes and length
 * first, the buffer's index last.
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

// Two buffers, so that the handler never reads one that is being filled
// (the drawing thread fills the one not in force, then switches).
constexpr size_t ENDING_TEXT_CHARS = 128;
char g_ending[2][ENDING_TEXT_CHARS];
std::atomic<int> g_nEnding {-1}; // the buffer in force, -1 for none
size_t g_nEndingLength[2];

} // namespace

int TzNotePendingFile(const WCHAR* pszPath)
{
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        int nFree = SLOT_FREE;
        // Claims the slot, so that two threads cannot fill the same one. A failed exchange
        // overwrites nFree with the state found, hence its reset on each pass.
        if (g_pending[i].nState.compare_exchange_strong(nFree, SLOT_FILLING)) {
            if (!TzMakePendingPath(pszPath, &g_pending[i].path)) {
                g_pending[i].nState.store(SLOT_FREE);
                return -1;
            }
            g_pending[i].nState.store(SLOT_READY);
            return i;
        }
    }
    return -1;
}

void TzForgetPendingFile(int nSlot)
{
    // Lets callers pass on the -1 of a failed TzNotePendingFile.
    if (nSlot >= 0 && nSlot < PENDING_SLOTS)
        g_pending[nSlot].nState.store(SLOT_FREE);
}

void TzRemovePendingFiles()
{
    for (PendingSlot& slot : g_pending)
        if (slot.nState.load() == SLOT_READY)
            TzRemovePendingPath(slot.path);
}

void TzSetEndingText(const char* pszText)
{
    if (!pszText || !*pszText) {
        g_nEnding.store(-1);
        return;
    }
    // Index 0 gives 1; 1 or -1 gives 0.
    const int nNext = g_nEnding.load() == 0 ? 1 : 0;
    size_t n = 0;
    // Text past 128 bytes is cut; no terminator is stored, so the writer needs the length.
    while (pszText[n] && n < ENDING_TEXT_CHARS)
        ++n;
    for (size_t i = 0; i < n; ++i)
        g_ending[nNext][i] = pszText[i];
    g_nEndingLength[nNext] = n;
    g_nEnding.store(nNext);
}

void TzWriteEndingText()
{
    const int nBuffer = g_nEnding.load();
    if (nBuffer >= 0)
        TzWriteStderrRaw(g_ending[nBuffer], g_nEndingLength[nBuffer]);
}
