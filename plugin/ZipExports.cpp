#include "plugin/ZipExports.h"

#include "locale/Language.h"
#include "plugin/TarnZipApp.h"
#include "plugin/ZipWorker.h"
#include "platform/CriticalSection.h"
#include "platform/ModuleState.h"

// The module object, defined beside the exports it serves: it runs
// ZipWorkerProc for a job and hands __MesaSetLanguage__ to the host.
CTarnZipApp theApp AFX_APP_OBJECT(&ZipWorkerProc, &__MesaSetLanguage__);

// Keeps concurrent __MesaSetLanguage__ calls (the host's threads, the host
// language library's callbacks) from freeing one library twice.
static CCriticalSection g_csLanguage;

int TZ_EXPORT_CALL ZipFunction(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                               const WCHAR* pszTargetPath, int nGroup, int nDays)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return theApp.StartJob(nOperation, nMode, pszStartDate, pszPath, pszTargetPath, nGroup, nDays);
}

int TZ_EXPORT_CALL GetZipStatus(void)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return theApp.GetStatus();
}

void TZ_EXPORT_CALL __MesaSetLanguage__(const WCHAR* pszCulture)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CSingleLock lock(g_csLanguage);
    LoadLanguageLibrary(pszCulture, theApp.m_hInstance, &theApp.m_hLanguageLibrary);
    AfxGetModuleState()->m_hCurrentResourceHandle = theApp.m_hLanguageLibrary;
}
