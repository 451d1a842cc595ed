#include "platform/FaultInjection.h"

#include <atomic>

namespace {
std::atomic<bool> g_bArmed {false};
std::atomic<unsigned> g_nKinds {0};
std::atomic<long> g_nNth {0};
std::atomic<long> g_nCount {0};
std::atomic<long> g_lError {0};
} // namespace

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

bool TzFaultHit(unsigned nKind, long* plOsError)
{
    if (!g_bArmed.load(std::memory_order_relaxed) || !(g_nKinds & nKind))
        return false;
    long n = ++g_nCount;
    const long nNth = g_nNth;
    if (n != nNth && nNth != TZ_FAULT_EVERY)
        return false;
    *plOsError = g_lError;
    return true;
}
