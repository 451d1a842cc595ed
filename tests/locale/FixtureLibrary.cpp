// A small shared library that the locale tests copy around, as a module
// file and as language libraries in culture folders. Each copy appends
// "load <its path>" and "unload <its path>" to the file that TZ_FIXTURE_LOG
// names, so a test sees which copies were loaded and which were freed.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

void Log(const char* pszWhat)
{
    const char* pszLog = std::getenv("TZ_FIXTURE_LOG");
    Dl_info info;
    if (!pszLog || !*pszLog || !dladdr(reinterpret_cast<void*>(&Log), &info) || !info.dli_fname)
        return;
    if (FILE* pFile = std::fopen(pszLog, "a")) {
        std::fprintf(pFile, "%s %s\n", pszWhat, info.dli_fname);
        std::fclose(pFile);
    }
}

__attribute__((constructor)) void OnLoad()
{
    Log("load");
}

__attribute__((destructor)) void OnUnload()
{
    Log("unload");
}

} // namespace
