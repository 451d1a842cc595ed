// The module's start and exit when the host loads it as a DLL. The runtime's
// entry constructs the static objects (theApp) before it calls DllMain at
// process attach, and destroys them after DllMain at process detach.
#include "platform/ModuleState.h"
#include "platform/WinApp.h"

namespace {

// The compiler's runtime, linked into the DLL, emulates thread-local
// variables with a TLS index that it allocates once per load and frees
// never; a process has 1088 of them, so a host that loads and unloads the DLL
// a thousand times would have it abort. The runtime hands the index and the
// destructor of each thread's values to the C runtime's list, whose TLS
// callback runs them at process detach before DllMain: ExitInstance would
// then read thread-local variables from freed memory. The link wraps that
// registration (-Wl,--wrap=__mingwthr_key_dtor): the destructors run here
// instead, when a thread ends and after the module's last static object, and
// the indices are freed with the module.
struct TLS_KEY {
    DWORD dwKey;
    void (*pfnDestructor)(void*);
    volatile LONG bReady; // set once the two fields above are written
};
constexpr LONG MODULE_TLS_KEYS = 16;
TLS_KEY g_tlsKeys[MODULE_TLS_KEYS];
volatile LONG g_nTlsKeys = 0;
bool g_bFreeTlsKeys = false;

void RunTlsDestructors()
{
    const LONG n = g_nTlsKeys < MODULE_TLS_KEYS ? g_nTlsKeys : MODULE_TLS_KEYS;
    for (LONG i = 0; i < n; ++i) {
        if (!g_tlsKeys[i].bReady)
            continue;
        if (void* pValue = TlsGetValue(g_tlsKeys[i].dwKey)) {
            TlsSetValue(g_tlsKeys[i].dwKey, nullptr);
            if (g_tlsKeys[i].pfnDestructor)
                g_tlsKeys[i].pfnDestructor(pValue);
        }
    }
}

// Destroyed after every other static object of the module, which may still
// use thread-local variables in their destructors.
struct CModuleTlsKeys {
    ~CModuleTlsKeys()
    {
        if (!g_bFreeTlsKeys)
            return;
        // The unloading thread's values; other threads' stay allocated.
        RunTlsDestructors();
        const LONG n = g_nTlsKeys < MODULE_TLS_KEYS ? g_nTlsKeys : MODULE_TLS_KEYS;
        for (LONG i = 0; i < n; ++i)
            if (g_tlsKeys[i].bReady)
                TlsFree(g_tlsKeys[i].dwKey);
    }
};
CModuleTlsKeys g_moduleTlsKeys __attribute__((init_priority(101)));

} // namespace

extern "C" int __real___mingwthr_key_dtor(DWORD dwKey, void (*pfnDestructor)(void*));

extern "C" int __wrap___mingwthr_key_dtor(DWORD dwKey, void (*pfnDestructor)(void*))
{
    const LONG n = InterlockedIncrement(&g_nTlsKeys) - 1;
    if (n >= MODULE_TLS_KEYS)
        return __real___mingwthr_key_dtor(dwKey, pfnDestructor); // more than expected: as before
    g_tlsKeys[n].dwKey = dwKey;
    g_tlsKeys[n].pfnDestructor = pfnDestructor;
    InterlockedExchange(&g_tlsKeys[n].bReady, 1);
    return 0;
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
    case DLL_THREAD_DETACH:
        RunTlsDestructors();
        break;
    case DLL_PROCESS_DETACH:
        if (pApp)
            pApp->ExitInstance();
        // Only when the DLL is freed: at process exit nothing outlives it.
        g_bFreeTlsKeys = pReserved == nullptr;
        break;
    default:
        break;
    }
    return TRUE;
}
