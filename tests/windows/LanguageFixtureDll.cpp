// A language library stand-in: an empty DLL that the language tests copy
// into culture folders as TarnZip-DLL-mui.dll. Which copies are loaded is
// read from the host's module list.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
