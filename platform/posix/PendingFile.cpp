/*
 * Removes the pending files when an ending signal arrives: the handler does this and exits, while
 * a CPendingFileCreation object holds the same three signals back on its thread for its lifetime.
 */
#include "platform/PendingFile.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace {

void OnEndingSignal(int nSignal)
{
    TzRemovePendingFiles();
    TzWriteEndingText();
    // Runs no exit handlers or static destructors, which a signal handler may not do. SIGINT,
    // number 2, gives status 130.
    _exit(128 + nSignal);
}

} // namespace

CPendingFileCreation::CPendingFileCreation()
{
    static_assert(sizeof(sigset_t) <= sizeof m_savedMask, "the saved mask must hold a sigset_t");
    sigset_t ending;
    sigemptyset(&ending);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, nSignal);
    pthread_sigmask(SIG_BLOCK, &ending, reinterpret_cast<sigset_t*>(m_savedMask));
}

CPendingFileCreation::~CPendingFileCreation()
{
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(m_savedMask), nullptr);
}

void TzRemovePendingFilesOnSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    // A second ending signal waits instead of interrupting the removal.
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, nSignal);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(nSignal, &action, nullptr);
    // A write beyond the file size limit then fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The program uses no signal-driven I/O: with SIGIO ignored, a lease
    // may tell that nobody holds a history file before it is deleted.
    std::signal(SIGIO, SIG_IGN);
}
