/*
 * Loads the shell library by its bare name, looks up functions in it and frees COM task memory.
 */
#include "platform/ShellFolder.h"

#include "platform/Module.h"

#include <objbase.h>

HMODULE TzLoadShellLibrary()
{
    return TzLoadNamedLibrary(L"Shell32.dll");
}

void* TzGetShellProc(HMODULE hShell, const char* pszName)
{
    if (!hShell || !pszName)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(hShell, pszName));
}

void TzCoTaskMemFree(void* p)
{
    CoTaskMemFree(p);
}
