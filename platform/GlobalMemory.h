// Global memory blocks. Windows has them; on POSIX they are plain heap
// blocks that never move, which is all a fixed block (GMEM_FIXED) promises.
#pragma once

#include "platform/Types.h"

#ifndef _WIN32
typedef void* HGLOBAL;
HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes);
void* GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
#endif
