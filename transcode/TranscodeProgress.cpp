/*
 * Passes progress on to the one registered listener, on the caller's thread.
 */
#include "transcode/TranscodeProgress.h"

#include <atomic>

namespace {

std::atomic<CTranscodeProgress*> g_pListener {nullptr};

} // namespace

void SetTranscodeProgress(CTranscodeProgress* pListener)
{
    g_pListener.store(pListener);
}

void ReportTranscodeProgress(uint64_t nDone, uint64_t nTotal)
{
    // Loaded once, so the pointer tested is the pointer called.
    if (CTranscodeProgress* pListener = g_pListener.load(std::memory_order_relaxed))
        pListener->OnTranscodeProgress(nDone, nTotal);
}
