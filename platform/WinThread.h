// CWinThread and AfxBeginThread: the worker thread of a job.
//
// A thread is created suspended and runs only after ResumeThread. When its
// procedure returns, the object deletes itself if m_bAutoDelete is set;
// otherwise it stays with its owner until AfxReleaseThreadObject.
#pragma once

#include "platform/Types.h"

#include <atomic>

#ifndef _WIN32
#include <pthread.h>
#endif

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread {
public:
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Counts as Windows does: the previous suspend count, or (DWORD)-1.
    DWORD ResumeThread();
    // Windows suspends the thread. POSIX has no way to suspend another
    // thread, so there it always fails with (DWORD)-1.
    DWORD SuspendThread();
    // TRUE once the thread procedure has returned.
    BOOL HasEnded() const;

    HANDLE m_hThread = nullptr;
    // Read when the procedure returns; set it only before resuming.
    BOOL m_bAutoDelete = TRUE;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, void*);
    friend void AfxReleaseThreadObject(CWinThread*);
    friend BOOL AfxTerminateThread(CWinThread*, DWORD);
    CWinThread(AFX_THREADPROC pfnProc, LPVOID pParam);
    void RunAndEnd();
#ifdef _WIN32
    static DWORD WINAPI Entry(LPVOID pThis);
#else
    static void* Entry(void* pThis);
    pthread_t m_thread {};
    pthread_mutex_t m_gateLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_gate = PTHREAD_COND_INITIALIZER;
    BOOL m_bStarted = FALSE;
    BOOL m_bJoinable = FALSE;
#endif
    // Who disposes of the object: the thread when it ends, or the owner.
    enum { THREAD_RUNNING, THREAD_ENDED, THREAD_RELEASED };
    std::atomic<int> m_nEndState {THREAD_RUNNING};
    AFX_THREADPROC m_pfnProc;
    LPVOID m_pParam;
};

// Creates a thread object running pfnProc(pParam). With CREATE_SUSPENDED the
// thread waits for ResumeThread. Null when no thread can be created.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, void* pSecurity = nullptr);

// Disposes of the object of a thread that has ended or is about to end, so
// that no thread of the module outlives its owner's hold on it. Windows
// suspends the thread: if that fails it has gone and the object is deleted
// at once; otherwise the object is deleted as soon as the thread is past its
// end and outside the module's code (a few instructions; the wait needs no
// lock). Should it still be inside its procedure after a few seconds, it is
// told to delete its own object when it ends; that hand-over is one atomic
// step, so the object is deleted exactly once. POSIX cannot suspend a
// thread: there the owner waits for the thread to end and deletes the object.
void AfxReleaseThreadObject(CWinThread* pThread);

// Ends the thread (Windows) and deletes the object. The thread is first
// given a few seconds to reach its next file operation or lock, where it
// holds nothing, and is ended there; the files it left open are closed.
// FALSE where the platform cannot end a thread from outside; the object is
// then left alone.
BOOL AfxTerminateThread(CWinThread* pThread, DWORD dwExitCode);

// A running thread of pfnProc(pParam) whose object stays with the caller
// until AfxReleaseThreadObject. Null when no thread can be created.
CWinThread* TzBeginOwnedThread(AFX_THREADPROC pfnProc, LPVOID pParam);

// Runs pfnProc(pParam) on the calling thread and at the same time on up to
// nThreads - 1 more, and returns once every one has returned: the procedure
// takes its share of the work from what pParam names, until none is left.
// Fewer threads run when the system gives fewer.
void TzRunOnThreads(AFX_THREADPROC pfnProc, LPVOID pParam, UINT nThreads);
