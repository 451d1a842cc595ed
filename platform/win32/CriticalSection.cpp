/*
 * Wraps a Win32 critical section, which its owner may enter again: each Lock needs its own Unlock
 * by the same thread.
 */
#include "platform/CriticalSection.h"

#include "platform/win32/ThreadStop.h"

#include <new>

CCriticalSection::CCriticalSection()
{
    if (!InitializeCriticalSectionAndSpinCount(&m_sect, 0))
        throw std::bad_alloc();
}

CCriticalSection::~CCriticalSection()
{
    DeleteCriticalSection(&m_sect);
}

BOOL CCriticalSection::Lock()
{
    // Placed before the entry, so the stop point never runs between taking the section and
    // returning.
    TzStopPoint();
    EnterCriticalSection(&m_sect);
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    LeaveCriticalSection(&m_sect);
    return TRUE;
}
