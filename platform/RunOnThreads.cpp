#include "platform/System.h"
#include "platform/WinThread.h"

#include <vector>

void TzRunOnThreads(AFX_THREADPROC pfnProc, LPVOID pParam, UINT nThreads)
{
    std::vector<CWinThread*> threads;
    threads.reserve(nThreads);
    for (UINT i = 1; i < nThreads; ++i) {
        CWinThread* pThread = AfxBeginThread(pfnProc, pParam, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (!pThread)
            break;
        pThread->m_bAutoDelete = FALSE;
        threads.push_back(pThread);
        pThread->ResumeThread();
    }
    pfnProc(pParam);
    for (CWinThread* pThread : threads) {
        while (!pThread->HasEnded())
            TzSleep(1);
        AfxReleaseThreadObject(pThread);
    }
}
