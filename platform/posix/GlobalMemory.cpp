/*
 * Provides movable-memory calls over malloc, where the handle is the block's own address.
 */
#include "platform/GlobalMemory.h"

#include <cstdlib>

HGLOBAL GlobalAlloc(UINT, size_t dwBytes)
{
    // Asking for at least one byte keeps null as a sign of failure only.
    return std::malloc(dwBytes ? dwBytes : 1);
}

void* GlobalLock(HGLOBAL hMem)
{
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return TRUE;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    std::free(hMem);
    return nullptr;
}
