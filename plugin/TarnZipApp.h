// CTarnZipApp: the module object. It holds the record of the one job that
// may run at a time, its worker thread and its status. It is given the
// procedure its worker runs and the module's language export by the file
// that defines the module object (plugin/ZipExports.cpp), so that it calls
// neither.
#pragma once

#include "locale/Language.h"
#include "plugin/ZipTypes.h"
#include "platform/CriticalSection.h"
#include "platform/WinApp.h"
#include "platform/WinThread.h"

class CTarnZipApp : public CWinApp {
public:
    CTarnZipApp(AFX_THREADPROC pfnWorkerProc, LANGUAGE_SET_PROC pfnSetLanguage);
    ~CTarnZipApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Stores a job and starts its worker thread: ZIP_START_OK, ZIP_START_BUSY
    // while a job runs, ZIP_START_BAD_TEXT for a text longer than its field
    // or a null text in a field the job uses, ZIP_START_NO_THREAD when no
    // thread could be created. A null text the job does not use leaves its
    // field alone.
    int StartJob(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath, const WCHAR* pszTargetPath,
                 int nGroup, int nDays);
    int GetStatus();
    void SetStatus(int nStatus);

    // The job record.
    int m_nStatus = ZIP_STATUS_IDLE;
    CWinThread* m_pWorkerThread = nullptr;
    int m_nOperation = 0;
    int m_nMode = 0;
    int m_nDays = 0;
    int m_nGroup = -1;
    WCHAR m_szPath[ZIP_PATH_CHARS] = {};
    WCHAR m_szTargetPath[ZIP_PATH_CHARS] = {};
    WCHAR m_szStartDate[ZIP_DATE_CHARS] = {};
    CCriticalSection m_csStatus;
    HINSTANCE m_hLanguageLibrary = nullptr;

private:
    // Keeps concurrent StartJob calls from host threads apart.
    CCriticalSection m_csStart;
    // The worker thread's procedure, called with this object.
    AFX_THREADPROC m_pfnWorkerProc;
    // Handed to the host at start and taken back at exit.
    LANGUAGE_SET_PROC m_pfnSetLanguage;
};

extern CTarnZipApp theApp;
