// The module's start and exit when it is loaded as a shared library, as
// DllMain is on Windows. The loader runs constructor functions and static
// initialisers in the order of the objects in the link, so the start may
// come before most static objects of the module are constructed; the
// application object is constructed ahead of all of them (AFX_APP_OBJECT,
// platform/WinApp.h) and the start needs no other. The exit runs before any
// static object is destroyed.
#include "platform/ModuleState.h"
#include "platform/WinApp.h"
#include "platform/posix/ModuleFile.h"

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
    if (hModule) {
        dlclose(hModule);
        // Now, while a relative name still means what it meant to the loader.
        TzRememberModuleFile(hModule, info.dli_fname);
    }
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
