/*
 * Keeps the stop request in one atomic flag for the process, set until ClearJobStop however often
 * it is read.
 */
#include "transcode/JobStop.h"

#include <atomic>

namespace {
std::atomic<bool> g_bStopRequested {false};
} // namespace

void RequestJobStop()
{
    g_bStopRequested.store(true);
}

void ClearJobStop()
{
    g_bStopRequested.store(false);
}

BOOL IsJobStopRequested()
{
    return g_bStopRequested.load() ? TRUE : FALSE;
}
