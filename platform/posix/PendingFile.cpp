#include "platform/PendingFile.h"

#include "platform/PendingPath.h"
#include "platform/Text.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

void OnEndingSignal(int nSignal)
{
    TzRemovePendingFiles();
    _exit(128 + nSignal);
}

} // namespace

bool TzMakePendingPath(const WCHAR* pszPath, TzPendingPath* pPath)
{
    const std::string path = TzToUtf8(pszPath);
    if (path.empty() || path.size() >= sizeof pPath->sz)
        return false;
    std::memcpy(pPath->sz, path.c_str(), path.size() + 1);
    return true;
}

void TzRemovePendingPath(const TzPendingPath& path)
{
    ::unlink(path.sz);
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
