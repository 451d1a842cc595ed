#include "plugin/TarnZipApp.h"

#include "transcode/JobStop.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"

CTarnZipApp::CTarnZipApp(AFX_THREADPROC pfnWorkerProc, LANGUAGE_SET_PROC pfnSetLanguage)
    : CWinApp(nullptr), m_pfnWorkerProc(pfnWorkerProc), m_pfnSetLanguage(pfnSetLanguage)
{
}

CTarnZipApp::~CTarnZipApp() = default;

BOOL CTarnZipApp::InitInstance()
{
    InitLanguage(m_hInstance, m_pfnSetLanguage);
    CWinApp::InitInstance();
    return TRUE;
}

// Unloading during a job. Windows ends the worker at once. POSIX cannot end
// a thread from outside, and the worker's code is about to be unmapped, so
// there the job is asked to stop at its next safe point (between blocks of
// a file, between files of a batch) and AfxReleaseThreadObject waits until
// the thread has ended. That wait runs under the dynamic linker's lock
// (dlclose calls us) and cannot deadlock, because nothing on the worker's
// path takes that lock: the library is bound at load (-z now), loads and
// resolves nothing while a job runs, and its one thread-local variable sits
// in static TLS (platform/WinApp.cpp). The status lock is released before
// the wait, as the worker takes it to store its result.
int CTarnZipApp::ExitInstance()
{
    m_csStatus.Lock();
    const bool bRunning = m_nStatus == ZIP_STATUS_RUNNING && m_pWorkerThread;
    if (bRunning && AfxTerminateThread(m_pWorkerThread, 0))
        m_pWorkerThread = nullptr;
    m_csStatus.Unlock();
    if (m_pWorkerThread) {
        if (bRunning)
            RequestJobStop();
        AfxReleaseThreadObject(m_pWorkerThread);
        m_pWorkerThread = nullptr;
    }
    // After the worker has gone: a stopped job stores its status on its way out.
    m_nStatus = ZIP_STATUS_IDLE;
    FreeLanguageLibrary(&m_hLanguageLibrary, m_hInstance);
    AfxGetModuleState()->m_hCurrentResourceHandle = m_hInstance;
    ExitLanguage(m_pfnSetLanguage);
    return CWinApp::ExitInstance();
}

int CTarnZipApp::GetStatus()
{
    CSingleLock lock(m_csStatus);
    return m_nStatus;
}

void CTarnZipApp::SetStatus(int nStatus)
{
    CSingleLock lock(m_csStatus);
    m_nStatus = nStatus;
}

static bool Fits(const WCHAR* psz, size_t nCap)
{
    return !psz || TzStrLen(psz) < nCap;
}

// A null text would leave its field as the previous job left it: a batch
// job would then work on (and delete in) the previous job's folder. The
// texts a job reads must come with the call.
static bool HasJobTexts(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                        const WCHAR* pszTargetPath)
{
    if (nOperation != ZIP_OP_COMPRESS && nOperation != ZIP_OP_DECOMPRESS)
        return true;
    if (nMode != ZIP_MODE_BATCH)
        return pszPath && pszTargetPath;
    return pszPath && (nOperation == ZIP_OP_COMPRESS || pszStartDate);
}

int CTarnZipApp::StartJob(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                          const WCHAR* pszTargetPath, int nGroup, int nDays)
{
    CSingleLock startLock(m_csStart);
    if (GetStatus() == ZIP_STATUS_RUNNING)
        return ZIP_START_BUSY;
    // A cut path would name another file, and batch jobs delete files: a
    // text that does not fit refuses the whole call.
    if (!Fits(pszStartDate, ZIP_DATE_CHARS) || !Fits(pszPath, ZIP_PATH_CHARS) || !Fits(pszTargetPath, ZIP_PATH_CHARS) ||
        !HasJobTexts(nOperation, nMode, pszStartDate, pszPath, pszTargetPath))
        return ZIP_START_BAD_TEXT;

    m_nOperation = nOperation;
    m_nMode = nMode;
    m_nGroup = nGroup;
    m_nDays = nDays;
    if (pszStartDate)
        TzStrCopy(m_szStartDate, ZIP_DATE_CHARS, pszStartDate);
    if (pszPath)
        TzStrCopy(m_szPath, ZIP_PATH_CHARS, pszPath);
    if (pszTargetPath)
        TzStrCopy(m_szTargetPath, ZIP_PATH_CHARS, pszTargetPath);

    if (m_pWorkerThread) {
        // The previous job's thread has ended or is ending.
        AfxReleaseThreadObject(m_pWorkerThread);
        m_pWorkerThread = nullptr;
    }

    ClearJobStop();
    m_pWorkerThread = AfxBeginThread(m_pfnWorkerProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    if (!m_pWorkerThread)
        return ZIP_START_NO_THREAD;
    // Stored before the thread runs, so the worker's own store comes after;
    // under the lock, as host threads may be polling the status right now.
    SetStatus(ZIP_STATUS_RUNNING);
    m_pWorkerThread->m_bAutoDelete = FALSE;
    m_pWorkerThread->ResumeThread();
    return ZIP_START_OK;
}
