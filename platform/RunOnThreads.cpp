/*
 * Runs one procedure on several threads, the caller's included, and waits for them all.
 */
#include "platform/System.h"
#include "platform/WinThread.h"

#include <vector>

CWinThread* TzBeginOwnedThread(AFX_THREADPROC pfnProc, LPVOID pParam)
{
    CWinThread* pThread = AfxBeginThread(pfnProc, pParam, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!pThread)
        return nullptr;
    // Must come before the resume: a running thread could end and delete its object first.
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    return pThread;
}

void TzRunOnThreads(AFX_THREADPROC pfnProc, LPVOID pParam, UINT nThreads)
{
    std::vector<CWinThread*> threads;
    threads.reserve(nThreads);
    for (UINT i = 1; i < nThreads; ++i) {
        CWinThread* pThread = TzBeginOwnedThread(pfnProc, pParam);
        if (!pThread)
            break;
        threads.push_back(pThread);
    }
    pfnProc(pParam);
    for (CWinThread* pThread : threads) {
        // Release may stop waiting after a few seconds, while pParam must outlast every thread.
        while (!pThread->HasEnded())
            TzSleep(1);
        AfxReleaseThreadObject(pThread);
    }
}
