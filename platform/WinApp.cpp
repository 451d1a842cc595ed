#include "platform/ModuleState.h"
#include "platform/WinApp.h"

namespace {
CWinApp* g_pApp = nullptr;
AFX_MODULE_STATE g_moduleState;
// In a library loaded at run time a thread_local lives in dynamic TLS, and a
// thread's first use of it can enter the dynamic linker. A job's worker
// switches to the module state, and unloading waits for that worker under
// the linker's lock: initial-exec puts the variable in the static TLS block
// set up at load, reached without any call.
#ifdef _WIN32
thread_local AFX_MODULE_STATE* t_pThreadState = nullptr;
#else
thread_local AFX_MODULE_STATE* t_pThreadState __attribute__((tls_model("initial-exec"))) = nullptr;
#endif
} // namespace

CWinApp::CWinApp(const WCHAR*)
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

AFX_MODULE_STATE* AfxGetModuleState()
{
    return t_pThreadState ? t_pThreadState : &g_moduleState;
}

AFX_MODULE_STATE* AfxGetStaticModuleState()
{
    return &g_moduleState;
}

AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* pNewState) : m_pPrevious(t_pThreadState)
{
    t_pThreadState = pNewState;
}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE()
{
    t_pThreadState = m_pPrevious;
}
