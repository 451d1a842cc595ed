// Ending a thread from outside (AfxTerminateThread) without harming the
// process. TerminateThread stops a thread wherever it is: inside the heap or
// the system's own locks it would leave them held for ever, and it runs no
// destructors, so the thread's exclusive opens would lock their files until
// the process ends. So the thread is first asked to stop at a stop point,
// where it holds nothing, and its open files are closed after it has ended
// (platform/win32/OpenFileTable.h). Private to the Win32 backend.
#pragma once

#include "platform/Types.h"

// Called by the backend where the calling thread holds no lock (before each
// file operation and before taking a CCriticalSection): a thread that has
// been asked to stop sets the event it was given, parks here for good and
// never returns.
void TzStopPoint();

// Asks the thread dwThreadId to stop at its next stop point and to set
// hStopped once it has parked there. One thread at a time.
void TzAskThreadToStop(DWORD dwThreadId, HANDLE hStopped);
// Withdraws the request, once the thread has ended.
void TzClearThreadStop();
