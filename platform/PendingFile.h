// Files a process is writing under a temporary name, kept where a signal
// handler can reach them: a fixed table of the system's own path forms,
// filled and cleared without locks, so that a program ended by a signal can
// remove what it leaves unfinished.
//
// Only programs install the handlers (TzRemovePendingFilesOnSignals); a
// library leaves its host's signals alone, and then the table is simply
// never read.
#pragma once

#include "platform/Types.h"

// Notes a file the caller has just created; a slot number for
// TzForgetPendingFile, or -1 when the table is full or the path too long
// (the file is then not removed by a signal).
int TzNotePendingFile(const WCHAR* pszPath);
// The file is complete (or removed): a signal no longer touches it.
void TzForgetPendingFile(int nSlot);
// Removes every noted file. Async-signal-safe.
void TzRemovePendingFiles();

// A few bytes written to standard error when a signal ends the program, so
// that it leaves the terminal clean (the progress line's erasure); nullptr
// clears them. Called by the one thread that draws; the handler reads them.
void TzSetEndingText(const char* pszText);
// Writes the ending text, if any, in one write. Async-signal-safe: for the
// backends' handlers.
void TzWriteEndingText();

// Holds the ending signals off the calling thread while it creates a file
// and notes it, so that a signal coming in between cannot leave the file
// behind unnoted; the signal is taken when the object goes. (Windows: the
// console's break events come on a thread of their own; nothing is held.)
class CPendingFileCreation {
public:
    CPendingFileCreation();
    ~CPendingFileCreation();
    CPendingFileCreation(const CPendingFileCreation&) = delete;
    CPendingFileCreation& operator=(const CPendingFileCreation&) = delete;

private:
    alignas(8) unsigned char m_savedMask[128]; // the thread's signal mask before (POSIX)
};

// For programs: on an interrupt, termination or hang-up (POSIX; the console's
// break events on Windows) the noted files are removed and the process exits
// with 128 plus the signal's number (130, 143, 129). A file grown past the
// process's size limit fails its write instead of ending the process, and
// SIGIO is ignored (POSIX), so that TzDeleteIfUnused may take a lease.
void TzRemovePendingFilesOnSignals();
