#include "plugin/ZipExports.h"

#include "plugin/TarnZipApp.h"
#include "platform/ModuleState.h"

int TARNZIP_CALL ZipFunction(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                             const WCHAR* pszTargetPath, int nGroup, int nDays)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return theApp.StartJob(nOperation, nMode, pszStartDate, pszPath, pszTargetPath, nGroup, nDays);
}

int TARNZIP_CALL GetZipStatus(void)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return theApp.GetStatus();
}
