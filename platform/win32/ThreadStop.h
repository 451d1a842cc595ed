// Ending a thread from outside (AfxTerminateThread) without harming the
// process. TerminateThread stops a thread wherever it is: inside the heap or
// the system's own locks it would leave them held for ever, and it runs no
// destructors, so the thread's exclusive opens would lock their files until
// the process ends. So the thread is first asked to stop at a stop point,
// where it holds nothing, and its open files are closed after it has ended.
// Private to the Win32 backend.
#pragma once

#include "platform/Types.h"

// Called by the backend where the calling thread holds no lock (before each
// file operation and before taking a CCriticalSection): a thread that has
// been asked to stop parks here for good and never returns.
void TzStopPoint();

// Called by CFile once a handle is open and just before it is closed.
void TzTrackOpenFile(HANDLE hFile);
void TzUntrackOpenFile(HANDLE hFile);
// Closes every file the given thread left open. Only for a thread that has
// ended without closing them.
void TzCloseFilesOfThread(DWORD dwThreadId);
