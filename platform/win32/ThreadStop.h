// The files each thread has open, so that the files of a thread ended from
// outside (AfxTerminateThread) can still be closed: a terminated thread runs
// no destructors, and its exclusive opens would lock those files until the
// host process ends. Private to the Win32 backend.
#pragma once

#include "platform/Types.h"

// Called by CFile once a handle is open and just before it is closed.
void TzTrackOpenFile(HANDLE hFile);
void TzUntrackOpenFile(HANDLE hFile);
// Closes every file the given thread left open. Only for a thread that has
// ended without closing them.
void TzCloseFilesOfThread(DWORD dwThreadId);
