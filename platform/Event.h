// CEvent: a thread waits in Lock until another one calls SetEvent. The event
// resets itself as it lets one waiter through; a SetEvent with nobody
// waiting lets the next Lock through at once.
#pragma once

#include "platform/Types.h"

#ifndef _WIN32
#include <pthread.h>
#endif

class CEvent {
public:
    CEvent();
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent();
    // Waits for the event, without a time limit.
    BOOL Lock();

private:
#ifdef _WIN32
    HANDLE m_hEvent;
#else
    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_cond = PTHREAD_COND_INITIALIZER;
    BOOL m_bSignalled = FALSE;
#endif
};
