#include "plugin/TarnZipApp.h"

#include "locale/Language.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"

CTarnZipApp theApp;

CTarnZipApp::CTarnZipApp() : CWinApp(nullptr) {}

CTarnZipApp::~CTarnZipApp() = default;

BOOL CTarnZipApp::InitInstance()
{
    InitLanguage(m_hInstance);
    CWinApp::InitInstance();
    return TRUE;
}

int CTarnZipApp::ExitInstance()
{
    m_csStatus.Lock();
    if (m_nStatus == ZIP_STATUS_RUNNING && m_pWorkerThread) {
        if (AfxTerminateThread(m_pWorkerThread, 0))
            m_pWorkerThread = nullptr;
    }
    m_csStatus.Unlock();
    m_nStatus = ZIP_STATUS_IDLE;
    if (m_pWorkerThread) {
        AfxReleaseThreadObject(m_pWorkerThread);
        m_pWorkerThread = nullptr;
    }
    FreeLanguageLibrary(&m_hLanguageLibrary, m_hInstance);
    AfxGetModuleState()->m_hCurrentResourceHandle = m_hInstance;
    ExitLanguage();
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

int CTarnZipApp::StartJob(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                          const WCHAR* pszTargetPath, int nGroup, int nDays)
{
    CSingleLock startLock(m_csStart);
    if (GetStatus() == ZIP_STATUS_RUNNING)
        return ZIP_START_BUSY;
    // A cut path would name another file, and batch jobs delete files: a
    // text that does not fit refuses the whole call.
    if (!Fits(pszStartDate, ZIP_DATE_CHARS) || !Fits(pszPath, ZIP_PATH_CHARS) ||
        !Fits(pszTargetPath, ZIP_PATH_CHARS))
        return ZIP_START_NO_THREAD;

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

    m_pWorkerThread = AfxBeginThread(ZipWorkerProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    if (!m_pWorkerThread)
        return ZIP_START_NO_THREAD;
    // Stored before the thread runs, so the worker's own store comes after.
    m_nStatus = ZIP_STATUS_RUNNING;
    m_pWorkerThread->m_bAutoDelete = FALSE;
    m_pWorkerThread->ResumeThread();
    return ZIP_START_OK;
}
