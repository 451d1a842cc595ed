#include "platform/WinThread.h"

#include <new>

CWinThread::CWinThread(AFX_THREADPROC pfnProc, LPVOID pParam) : m_pfnProc(pfnProc), m_pParam(pParam) {}

CWinThread::~CWinThread()
{
    if (m_bJoinable) {
        if (pthread_equal(m_thread, pthread_self()))
            pthread_detach(m_thread);
        else
            pthread_join(m_thread, nullptr);
    }
    pthread_cond_destroy(&m_gate);
    pthread_mutex_destroy(&m_gateLock);
}

void* CWinThread::Entry(void* pThis)
{
    CWinThread* pThread = static_cast<CWinThread*>(pThis);
    pthread_mutex_lock(&pThread->m_gateLock);
    while (!pThread->m_bStarted)
        pthread_cond_wait(&pThread->m_gate, &pThread->m_gateLock);
    pthread_mutex_unlock(&pThread->m_gateLock);
    pThread->RunAndEnd();
    return nullptr;
}

void CWinThread::RunAndEnd()
{
    m_pfnProc(m_pParam);
    // After this exchange the object may belong to the owner, who may delete
    // it at any moment: touch no member once the owner has it.
    bool bAutoDelete = m_bAutoDelete != FALSE;
    int nPrevious = m_nEndState.exchange(THREAD_ENDED);
    if (bAutoDelete || nPrevious == THREAD_RELEASED)
        delete this;
}

DWORD CWinThread::ResumeThread()
{
    pthread_mutex_lock(&m_gateLock);
    DWORD nPrevious = m_bStarted ? 0 : 1;
    m_bStarted = TRUE;
    pthread_cond_signal(&m_gate);
    pthread_mutex_unlock(&m_gateLock);
    return nPrevious;
}

DWORD CWinThread::SuspendThread()
{
    return (DWORD)-1;
}

BOOL CWinThread::HasEnded() const
{
    return m_nEndState.load() == THREAD_ENDED;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnProc, LPVOID pParam, int, UINT nStackSize, DWORD dwCreateFlags, void*)
{
    CWinThread* pThread = new (std::nothrow) CWinThread(pfnProc, pParam);
    if (!pThread)
        return nullptr;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (nStackSize)
        pthread_attr_setstacksize(&attr, nStackSize);
    int nResult = pthread_create(&pThread->m_thread, &attr, &CWinThread::Entry, pThread);
    pthread_attr_destroy(&attr);
    if (nResult != 0) {
        delete pThread;
        return nullptr;
    }
    pThread->m_bJoinable = TRUE;
    pThread->m_hThread = reinterpret_cast<HANDLE>(pThread);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

void AfxReleaseThreadObject(CWinThread* pThread)
{
    // The thread has stored its result or been asked to stop, so what it has
    // left is short: it is joined here and the object deleted. Never handed
    // over to finish alone, as the module whose code it runs may be unloaded
    // as soon as its owner lets go. Its end needs no lock the caller may hold.
    delete pThread;
}

BOOL AfxTerminateThread(CWinThread*, DWORD)
{
    return FALSE;
}
