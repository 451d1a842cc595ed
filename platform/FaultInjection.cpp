#include "platform/FaultInjection.h"

#include "platform/System.h"

#include <atomic>

namespace {
std::atomic<bool> g_bArmed {false};
std::atomic<unsigned> g_nKinds {0};
std::atomic<long> g_nNth {0};
std::atomic<long> g_nCount {0};
std::atomic<long> g_lError {0};
std::atomic<unsigned> g_nPauseKinds {0};
std::atomic<bool> g_bPaused {false};
std::atomic<bool> g_bReleased {false};
std::atomic<unsigned> g_nHookKinds {0};
std::atomic<long> g_nHookLeft {0};
std::atomic<void (*)()> g_pfnHook {nullptr};

void RunHookAt(unsigned nKind)
{
    if (!(g_nHookKinds.load(std::memory_order_relaxed) & nKind) || --g_nHookLeft != 0)
        return;
    g_nHookKinds = 0;
    if (void (*pfnHook)() = g_pfnHook.exchange(nullptr))
        pfnHook();
}

void HoldIfPaused(unsigned nKind)
{
    unsigned nKinds = g_nPauseKinds.load(std::memory_order_relaxed);
    if (!(nKinds & nKind) || !g_nPauseKinds.compare_exchange_strong(nKinds, 0))
        return;
    g_bPaused = true;
    while (!g_bReleased)
        TzSleep(1);
}
} // namespace

void TzArmFaultPause(unsigned nKinds)
{
    g_bPaused = false;
    g_bReleased = false;
    g_nPauseKinds = nKinds;
}

bool TzWaitFaultPaused(unsigned nMilliseconds)
{
    for (unsigned n = 0; !g_bPaused && n < nMilliseconds; ++n)
        TzSleep(1);
    return g_bPaused;
}

void TzReleaseFaultPause()
{
    g_nPauseKinds = 0;
    g_bReleased = true;
}

void TzArmFault(unsigned nKinds, long nNth, long lOsError)
{
    g_nKinds = nKinds;
    g_nNth = nNth;
    g_lError = lOsError;
    g_nCount = 0;
    g_bArmed = true;
}

void TzDisarmFault()
{
    g_bArmed = false;
}

long TzFaultCount()
{
    return g_nCount;
}

void TzArmFaultHook(unsigned nKinds, long nNth, void (*pfnHook)())
{
    g_pfnHook = pfnHook;
    g_nHookLeft = nNth;
    g_nHookKinds = nKinds;
}

bool TzFaultHit(unsigned nKind, long* plOsError)
{
    HoldIfPaused(nKind);
    RunHookAt(nKind);
    if (!g_bArmed.load(std::memory_order_relaxed) || !(g_nKinds & nKind))
        return false;
    long n = ++g_nCount;
    const long nNth = g_nNth;
    if (n != nNth && nNth != TZ_FAULT_EVERY)
        return false;
    *plOsError = g_lError;
    return true;
}
