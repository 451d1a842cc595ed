#include "platform/win32/OpenFileTable.h"

#include <atomic>

namespace {

// A few slots are plenty: a job has at most a reader and a writer open.
// Lock-free, because a thread may be terminated at any point inside these.
constexpr int FILE_TRACK_SLOTS = 64;

struct TrackedFile {
    std::atomic<DWORD> dwThreadId {0};
    std::atomic<HANDLE> hFile {nullptr};
};
TrackedFile g_trackedFiles[FILE_TRACK_SLOTS];

} // namespace

void TzTrackOpenFile(HANDLE hFile)
{
    const DWORD dwSelf = GetCurrentThreadId();
    for (TrackedFile& slot : g_trackedFiles) {
        DWORD dwFree = 0;
        if (slot.dwThreadId.compare_exchange_strong(dwFree, dwSelf)) {
            slot.hFile = hFile;
            return;
        }
    }
    // All slots taken: the file is simply not tracked.
}

void TzUntrackOpenFile(HANDLE hFile)
{
    // An open handle's value is unique in the process, whichever thread
    // closes it.
    for (TrackedFile& slot : g_trackedFiles) {
        if (slot.hFile.load() == hFile) {
            slot.hFile = nullptr;
            slot.dwThreadId = 0;
            return;
        }
    }
}

void TzCloseFilesOfThread(DWORD dwThreadId)
{
    if (dwThreadId == 0)
        return;
    for (TrackedFile& slot : g_trackedFiles) {
        if (slot.dwThreadId.load() != dwThreadId)
            continue;
        // A thread ended between claiming the slot and storing its handle
        // leaves the slot without one.
        if (HANDLE hFile = slot.hFile.exchange(nullptr))
            CloseHandle(hFile);
        slot.dwThreadId = 0;
    }
}
