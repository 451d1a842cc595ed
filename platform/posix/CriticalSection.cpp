/*
 * Wraps a pthread mutex, turning its error codes into a BOOL for success.
 */
#include "platform/CriticalSection.h"

CCriticalSection::~CCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

BOOL CCriticalSection::Lock()
{
    return pthread_mutex_lock(&m_mutex) == 0;
}

BOOL CCriticalSection::Unlock()
{
    return pthread_mutex_unlock(&m_mutex) == 0;
}
