/*
 * An auto-reset event made of a mutex, a condition variable and a flag; setting it twice before a
 * wait counts once.
 */
#include "platform/Event.h"

CEvent::CEvent() = default;

CEvent::~CEvent()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

BOOL CEvent::SetEvent()
{
    pthread_mutex_lock(&m_mutex);
    m_bSignalled = TRUE;
    pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    return TRUE;
}

BOOL CEvent::Lock()
{
    pthread_mutex_lock(&m_mutex);
    // A condition wait can wake without a signal, so the flag decides, and clearing it lets one
    // waiter through.
    while (!m_bSignalled)
        pthread_cond_wait(&m_cond, &m_mutex);
    m_bSignalled = FALSE;
    pthread_mutex_unlock(&m_mutex);
    return TRUE;
}
