#include "platform/FaultInjection.h"

#include "platform/System.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::atomic<bool> g_bArmed {false};
std::atomic<unsigned> g_nKinds {0};
std::atomic<long> g_nNth {0};
std::atomic<long> g_nCount {0};
std::atomic<long> g_nFailed {0};
std::atomic<long> g_lError {0};
std::atomic<unsigned> g_nPauseKinds {0};
std::atomic<bool> g_bPaused {false};
std::atomic<bool> g_bReleased {false};
// The name a pause waits for; written only while no pause is armed.
TzString g_pauseName;
std::atomic<int> g_nRenameSupport {TZ_RENAME_AS_IS};

// TARNZIP_TEST_HOLD, read at the first file operation.
struct TestHold {
    unsigned nKind = 0;
    long nNth = 0;
    std::string flag;
};
std::atomic<int> g_nHoldState {0}; // 0 not read yet, 1 none, 2 armed
TestHold g_hold;
std::atomic<long> g_nHoldCount {0};

unsigned KindOfName(const std::string& name)
{
    static const struct {
        const char* pszName;
        unsigned nKind;
    } kinds[] = {{"open", TZ_FAULT_OPEN},   {"read", TZ_FAULT_READ},     {"write", TZ_FAULT_WRITE},
                 {"flush", TZ_FAULT_FLUSH}, {"rename", TZ_FAULT_RENAME}, {"delete", TZ_FAULT_DELETE}};
    for (const auto& k : kinds)
        if (name == k.pszName)
            return k.nKind;
    return 0;
}

void ReadTestHold()
{
    int nState = 0;
    if (!g_nHoldState.compare_exchange_strong(nState, -1))
        return;
    const char* pszHold = std::getenv("TARNZIP_TEST_HOLD");
    const std::string hold = pszHold ? pszHold : "";
    const size_t nComma1 = hold.find(',');
    const size_t nComma2 = nComma1 == std::string::npos ? std::string::npos : hold.find(',', nComma1 + 1);
    if (nComma2 != std::string::npos) {
        g_hold.nKind = KindOfName(hold.substr(0, nComma1));
        g_hold.nNth = std::atol(hold.substr(nComma1 + 1, nComma2 - nComma1 - 1).c_str());
        g_hold.flag = hold.substr(nComma2 + 1);
    }
    g_nHoldState = g_hold.nKind && g_hold.nNth > 0 && !g_hold.flag.empty() ? 2 : 1;
}

bool FlagExists(const char* pszFlag)
{
    FILE* f = std::fopen(pszFlag, "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

void HoldForTest(unsigned nKind)
{
    if (g_nHoldState.load(std::memory_order_relaxed) == 0)
        ReadTestHold();
    while (g_nHoldState.load() < 0)
        TzSleep(1);
    if (g_nHoldState.load() != 2 || !(g_hold.nKind & nKind) || ++g_nHoldCount != g_hold.nNth)
        return;
    FILE* f = std::fopen(g_hold.flag.c_str(), "wb");
    if (!f)
        return;
    std::fclose(f);
    for (int n = 0; n < 60000 && FlagExists(g_hold.flag.c_str()); ++n)
        TzSleep(1);
}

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

bool IsNamed(const WCHAR* pszPath, const TzString& name)
{
    if (!pszPath)
        return false;
    const WCHAR* pszName = pszPath;
    for (const WCHAR* p = pszPath; *p; ++p)
        if (*p == '/' || *p == '\\')
            pszName = p + 1;
    return name == pszName;
}

void HoldIfPaused(unsigned nKind, const WCHAR* pszPath)
{
    // Acquire: the name a pause waits for was written before its kinds.
    unsigned nKinds = g_nPauseKinds.load(std::memory_order_acquire);
    if (!(nKinds & nKind) || (!g_pauseName.empty() && !IsNamed(pszPath, g_pauseName)) ||
        !g_nPauseKinds.compare_exchange_strong(nKinds, 0))
        return;
    g_bPaused = true;
    while (!g_bReleased)
        TzSleep(1);
}
} // namespace

void TzArmFaultPause(unsigned nKinds)
{
    g_pauseName.clear();
    g_bPaused = false;
    g_bReleased = false;
    g_nPauseKinds = nKinds;
}

void TzArmFaultPauseAtOpen(const WCHAR* pszName)
{
    g_pauseName = pszName;
    g_bPaused = false;
    g_bReleased = false;
    g_nPauseKinds = TZ_FAULT_OPEN;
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
    g_nFailed = 0;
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

void TzSetRenameSupport(int nSupport)
{
    g_nRenameSupport = nSupport;
}

int TzRenameSupport()
{
    return g_nRenameSupport;
}

long TzFaultsFired()
{
    return g_nFailed;
}

void TzArmFaultHook(unsigned nKinds, long nNth, void (*pfnHook)())
{
    g_pfnHook = pfnHook;
    g_nHookLeft = nNth;
    g_nHookKinds = nKinds;
}

bool TzFaultHit(unsigned nKind, long* plOsError, const WCHAR* pszPath)
{
    HoldForTest(nKind);
    HoldIfPaused(nKind, pszPath);
    RunHookAt(nKind);
    if (!g_bArmed.load(std::memory_order_relaxed) || !(g_nKinds & nKind))
        return false;
    long n = ++g_nCount;
    const long nNth = g_nNth;
    if (n != nNth && nNth != TZ_FAULT_EVERY)
        return false;
    *plOsError = g_lError;
    ++g_nFailed;
    return true;
}
