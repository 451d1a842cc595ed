// CCriticalSection: the one lock of the module.
#pragma once

#include "platform/Types.h"

#ifndef _WIN32
#include <pthread.h>
#endif

class CCriticalSection {
public:
#ifdef _WIN32
    CCriticalSection();
#else
    // Constant-initialised: a static lock is usable before any static
    // initialiser has run (the module's start may come first).
    constexpr CCriticalSection() : m_mutex(PTHREAD_MUTEX_INITIALIZER) {}
#endif
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock();
    BOOL Unlock();

private:
#ifdef _WIN32
    CRITICAL_SECTION m_sect;
#else
    pthread_mutex_t m_mutex;
#endif
};

// Holds a CCriticalSection for the lifetime of a scope.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CSingleLock() { m_cs.Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

private:
    CCriticalSection& m_cs;
};
