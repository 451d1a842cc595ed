// The module's start and exit when the host loads it as a DLL. The runtime's
// entry constructs the static objects (theApp) before it calls DllMain at
// process attach, and destroys them after DllMain at process detach.
#include "platform/ModuleState.h"
#include "platform/WinApp.h"

namespace {

// The compiler's runtime, linked into the DLL, emulates thread-local
// variables with a TLS index that it allocates once per load and never
// frees. A process has 1088 indices: a host that loads and unloads the DLL a
// thousand times would have it abort. The runtime registers a destructor for
// each index it creates; the link wraps that registration
// (-Wl,--wrap=__mingwthr_key_dtor) so that the indices are known and can be
// freed when the DLL is unloaded.
constexpr LONG MODULE_TLS_KEYS = 16;
DWORD g_dwTlsKeys[MODULE_TLS_KEYS];
volatile LONG g_nTlsKeys = 0;

void FreeModuleTlsKeys()
{
    LONG n = g_nTlsKeys < MODULE_TLS_KEYS ? g_nTlsKeys : MODULE_TLS_KEYS;
    for (LONG i = 0; i < n; ++i)
        TlsFree(g_dwTlsKeys[i]);
    g_nTlsKeys = 0;
}

} // namespace

extern "C" int __real___mingwthr_key_dtor(DWORD dwKey, void (*pfnDestructor)(void*));

extern "C" int __wrap___mingwthr_key_dtor(DWORD dwKey, void (*pfnDestructor)(void*))
{
    LONG n = InterlockedIncrement(&g_nTlsKeys) - 1;
    if (n < MODULE_TLS_KEYS)
        g_dwTlsKeys[n] = dwKey;
    return __real___mingwthr_key_dtor(dwKey, pfnDestructor);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    CWinApp* pApp = AfxGetApp();
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        if (!pApp)
            break;
        pApp->m_hInstance = hInstance;
        AfxGetStaticModuleState()->m_hCurrentInstanceHandle = hInstance;
        AfxGetStaticModuleState()->m_hCurrentResourceHandle = hInstance;
        // A module that cannot start refuses to load; the loader then calls
        // again for the detach, which runs ExitInstance.
        if (!pApp->InitInstance())
            return FALSE;
        break;
    case DLL_PROCESS_DETACH:
        if (pApp)
            pApp->ExitInstance();
        // Only when the DLL is freed: at process exit nothing outlives it.
        // No code of the module runs on other threads any more; what the
        // runtime keeps for them in these indices stays allocated.
        if (!pReserved)
            FreeModuleTlsKeys();
        break;
    default:
        break;
    }
    return TRUE;
}
