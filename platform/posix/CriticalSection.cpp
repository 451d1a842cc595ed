#include "platform/CriticalSection.h"

#include <new>

CCriticalSection::CCriticalSection()
{
    if (pthread_mutex_init(&m_mutex, nullptr) != 0)
        throw std::bad_alloc();
}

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
