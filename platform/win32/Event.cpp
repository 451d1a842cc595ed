/*
 * Wraps an auto-reset event that starts unset: one SetEvent lets one Lock through, and several
 * before a wait count as one.
 */
#include "platform/Event.h"

#include "platform/win32/ThreadStop.h"

#include <new>

CEvent::CEvent() : m_hEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    if (!m_hEvent)
        throw std::bad_alloc();
}

CEvent::~CEvent()
{
    CloseHandle(m_hEvent);
}

BOOL CEvent::SetEvent()
{
    return ::SetEvent(m_hEvent);
}

BOOL CEvent::Lock()
{
    TzStopPoint();
    return WaitForSingleObject(m_hEvent, INFINITE) == WAIT_OBJECT_0;
}
