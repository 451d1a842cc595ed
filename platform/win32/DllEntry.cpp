// The module's start and exit when the host loads it as a DLL. The runtime's
// entry constructs the static objects (theApp) before it calls DllMain at
// process attach, and destroys them after DllMain at process detach.
#include "platform/ModuleState.h"
#include "platform/WinApp.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return TRUE;
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        pApp->m_hInstance = hInstance;
        AfxGetStaticModuleState()->m_hCurrentInstanceHandle = hInstance;
        AfxGetStaticModuleState()->m_hCurrentResourceHandle = hInstance;
        // A module that cannot start refuses to load; the loader then calls
        // again for the detach, which runs ExitInstance.
        if (!pApp->InitInstance())
            return FALSE;
        break;
    case DLL_PROCESS_DETACH:
        pApp->ExitInstance();
        break;
    default:
        break;
    }
    return TRUE;
}
