// The files each thread holds open, so that those of a thread ended from
// outside (AfxTerminateThread, platform/win32/ThreadStop.h) can be closed
// after it. Private to the Win32 backend.
#pragma once

#include "platform/Types.h"

// Called by CFile once a handle is open and just before it is closed.
void TzTrackOpenFile(HANDLE hFile);
void TzUntrackOpenFile(HANDLE hFile);
// Closes every file the given thread left open. Only for a thread that has
// ended without closing them.
void TzCloseFilesOfThread(DWORD dwThreadId);
