#include "platform/WinThread.h"

#include "platform/win32/OpenFiles.h"

#include <new>

CWinThread::CWinThread(AFX_THREADPROC pfnProc, LPVOID pParam) : m_pfnProc(pfnProc), m_pParam(pParam) {}

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
}

DWORD WINAPI CWinThread::Entry(LPVOID pThis)
{
    static_cast<CWinThread*>(pThis)->RunAndEnd();
    return 0;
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
    return ::ResumeThread(m_hThread);
}

DWORD CWinThread::SuspendThread()
{
    return ::SuspendThread(m_hThread);
}

BOOL CWinThread::HasEnded() const
{
    return m_nEndState.load() == THREAD_ENDED;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* pSecurity)
{
    CWinThread* pThread = new (std::nothrow) CWinThread(pfnProc, pParam);
    if (!pThread)
        return nullptr;
    // Always created suspended: the handle must be in the object before the
    // thread can run and end.
    DWORD dwThreadId = 0;
    pThread->m_hThread = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(pSecurity), nStackSize,
                                      &CWinThread::Entry, pThread, CREATE_SUSPENDED, &dwThreadId);
    if (!pThread->m_hThread) {
        delete pThread;
        return nullptr;
    }
    if (nPriority != THREAD_PRIORITY_NORMAL)
        SetThreadPriority(pThread->m_hThread, nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

void AfxReleaseThreadObject(CWinThread* pThread)
{
    if (!pThread)
        return;
    const HANDLE hThread = pThread->m_hThread;
    // Suspending fails once the thread has gone; then it has passed its end
    // state, the hand-over below fails and the object is deleted at once.
    const bool bSuspended = ::SuspendThread(hThread) != (DWORD)-1;
    int nExpected = CWinThread::THREAD_RUNNING;
    const bool bHandedOver =
        pThread->m_nEndState.compare_exchange_strong(nExpected, CWinThread::THREAD_RELEASED);
    // Resumed before any delete: a suspended thread may hold the heap's lock.
    // After a hand-over the object is the thread's and no longer ours to touch.
    if (bSuspended)
        ::ResumeThread(hThread);
    if (!bHandedOver)
        delete pThread;
}

BOOL AfxTerminateThread(CWinThread* pThread, DWORD dwExitCode)
{
    if (!pThread)
        return FALSE;
    const HANDLE hThread = pThread->m_hThread;
    const DWORD dwThreadId = GetThreadId(hThread);
    if (!TerminateThread(hThread, dwExitCode))
        return FALSE;
    // Termination completes asynchronously. A terminated thread runs no
    // detach code, so this wait never needs the loader lock.
    if (WaitForSingleObject(hThread, 5000) == WAIT_OBJECT_0)
        TzCloseFilesOfThread(dwThreadId);
    delete pThread;
    return TRUE;
}
