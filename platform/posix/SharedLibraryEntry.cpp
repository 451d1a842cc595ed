// The module's start and exit when it is loaded as a shared library: the
// loader runs these after the static objects (theApp) are constructed and
// before they are destroyed, as DllMain does on Windows.
#include "platform/ModuleState.h"
#include "platform/WinApp.h"

#include <dlfcn.h>

namespace {

HINSTANCE ThisModuleHandle()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&ThisModuleHandle), &info) == 0 || !info.dli_fname)
        return nullptr;
    // The handle dlopen gives for the library's own file (platform/Module.h),
    // taken without keeping a count: it is valid for as long as we run.
    void* hModule = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (hModule)
        dlclose(hModule);
    return hModule;
}

__attribute__((constructor)) void ModuleAttach()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    pApp->m_hInstance = ThisModuleHandle();
    AfxGetStaticModuleState()->m_hCurrentInstanceHandle = pApp->m_hInstance;
    AfxGetStaticModuleState()->m_hCurrentResourceHandle = pApp->m_hInstance;
    pApp->InitInstance();
}

__attribute__((destructor)) void ModuleDetach()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->ExitInstance();
}

} // namespace
