#include "platform/win32/ThreadStop.h"

#include <atomic>

namespace {

// The thread asked to stop, and the event it sets once it has parked.
// g_hStopped is written before the id is published.
std::atomic<DWORD> g_dwStopThreadId {0};
HANDLE g_hStopped = nullptr;

} // namespace

void TzStopPoint()
{
    const DWORD dwStop = g_dwStopThreadId.load(std::memory_order_acquire);
    if (dwStop == 0 || dwStop != GetCurrentThreadId())
        return;
    SetEvent(g_hStopped);
    for (;;)
        Sleep(INFINITE);
}

void TzAskThreadToStop(DWORD dwThreadId, HANDLE hStopped)
{
    g_hStopped = hStopped;
    g_dwStopThreadId.store(dwThreadId, std::memory_order_release);
}

void TzClearThreadStop()
{
    g_dwStopThreadId.store(0);
    g_hStopped = nullptr;
}
