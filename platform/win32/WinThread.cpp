#include "platform/WinThread.h"

#include "platform/win32/OpenFileTable.h"
#include "platform/win32/ThreadStop.h"

#include <atomic>
#include <new>

namespace {

// How long a thread that is to be ended may take to reach a stop point, and
// one that has stored its result to get past its end.
constexpr DWORD THREAD_STOP_TIMEOUT_MS = 3000;
constexpr DWORD THREAD_RELEASE_TIMEOUT_MS = 3000;

} // namespace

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

CWinThread* AfxBeginThread(AFX_THREADPROC pfnProc, LPVOID pParam, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           void* pSecurity)
{
    CWinThread* pThread = new (std::nothrow) CWinThread(pfnProc, pParam);
    if (!pThread)
        return nullptr;
    // Always created suspended: the handle must be in the object before the
    // thread can run and end.
    DWORD dwThreadId = 0;
    pThread->m_hThread = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(pSecurity), nStackSize, &CWinThread::Entry,
                                      pThread, CREATE_SUSPENDED, &dwThreadId);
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

// TRUE for an address inside the image this code is part of: the DLL, or the
// program it is linked into. VirtualQuery finds the image without the loader.
static bool IsInThisModule(DWORD_PTR nAddress)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(&IsInThisModule), &info, sizeof info))
        return true;
    const BYTE* pBase = static_cast<const BYTE*>(info.AllocationBase);
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase);
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    return nAddress >= (DWORD_PTR)pBase && nAddress - (DWORD_PTR)pBase < pNt->OptionalHeader.SizeOfImage;
}

// For a suspended thread: where it will execute next.
static bool GetNextInstruction(HANDLE hThread, DWORD_PTR* pnAddress)
{
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(hThread, &context))
        return false;
#if defined(_M_X64) || defined(__x86_64__)
    *pnAddress = (DWORD_PTR)context.Rip;
#else
    *pnAddress = (DWORD_PTR)context.Eip;
#endif
    return true;
}

void AfxReleaseThreadObject(CWinThread* pThread)
{
    if (!pThread)
        return;
    const HANDLE hThread = pThread->m_hThread;
    // The thread has stored its result, so it has a few instructions left.
    // The module may be unloaded as soon as this returns, so the object is
    // deleted only once the thread is past its end and executes none of our
    // code any more: it then only has the system's thread exit left, which
    // does not come back. That takes no lock, so the wait is safe under the
    // loader lock.
    const ULONGLONG nGiveUp = GetTickCount64() + THREAD_RELEASE_TIMEOUT_MS;
    for (;;) {
        if (WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0 || ::SuspendThread(hThread) == (DWORD)-1) {
            // Gone, or going: it can no longer be suspended.
            delete pThread;
            return;
        }
        DWORD_PTR nNext = 0;
        const bool bPastEnd = pThread->m_nEndState.load() == CWinThread::THREAD_ENDED &&
                              GetNextInstruction(hThread, &nNext) && !IsInThisModule(nNext);
        ::ResumeThread(hThread);
        if (bPastEnd) {
            delete pThread;
            return;
        }
        if (GetTickCount64() >= nGiveUp)
            break;
        Sleep(1);
    }
    // Still inside its procedure: it deletes its own object when it ends.
    // The hand-over is one atomic step, so the object is deleted exactly
    // once whichever side gets there first.
    int nExpected = CWinThread::THREAD_RUNNING;
    if (!pThread->m_nEndState.compare_exchange_strong(nExpected, CWinThread::THREAD_RELEASED))
        delete pThread;
}

BOOL AfxTerminateThread(CWinThread* pThread, DWORD dwExitCode)
{
    if (!pThread)
        return FALSE;
    const HANDLE hThread = pThread->m_hThread;
    const DWORD dwThreadId = GetThreadId(hThread);
    // The thread reaches a stop point within a few file operations. One held
    // up in a long system call (a message box, a stalled device) is ended
    // where it is once the time is up. The wait needs nothing from the
    // loader, so it is safe under the loader lock.
    HANDLE hStopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hStopped && dwThreadId) {
        TzAskThreadToStop(dwThreadId, hStopped);
        HANDLE handles[2] = {hStopped, hThread};
        WaitForMultipleObjects(2, handles, FALSE, THREAD_STOP_TIMEOUT_MS);
    }
    const BOOL bTerminated = TerminateThread(hThread, dwExitCode);
    // Termination completes asynchronously. A terminated thread runs no
    // detach code, so this wait does not need the loader lock either.
    if (bTerminated && WaitForSingleObject(hThread, 5000) == WAIT_OBJECT_0)
        TzCloseFilesOfThread(dwThreadId);
    TzClearThreadStop();
    if (hStopped)
        CloseHandle(hStopped);
    if (!bTerminated)
        return FALSE;
    delete pThread;
    return TRUE;
}
