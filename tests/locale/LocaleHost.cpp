// A host of the plug-in for the locale tests. It loads the shared library
// named by its first argument, applies each further argument as a culture
// through __MesaSetLanguage__ ("-" stands for a null culture), and unloads
// the library. "cd:DIR" instead of a culture changes the working folder,
// and so does LOCALE_HOST_START_IN before the library is loaded (to load
// it by a relative path). After each step it prints the language
// libraries (names ending in "-mui.dll") that are loaded in the process:
//   export <address of __MesaSetLanguage__>
//   step loaded | step culture <name> | step cd <folder> | step unloaded
//   mui <path>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

typedef void (*PFN_SET_LANGUAGE)(const char16_t* pszCulture);

int PrintLanguageLibrary(struct dl_phdr_info* pInfo, size_t, void*)
{
    const char* pszName = pInfo->dlpi_name;
    const size_t n = pszName ? std::strlen(pszName) : 0;
    if (n > 8 && std::strcmp(pszName + n - 8, "-mui.dll") == 0)
        std::printf("mui %s\n", pszName);
    return 0;
}

void PrintStep(const std::string& step)
{
    std::printf("step %s\n", step.c_str());
    dl_iterate_phdr(&PrintLanguageLibrary, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: locale_host LIBRARY [CULTURE|-]...\n");
        return 2;
    }
    if (const char* pszStart = std::getenv("LOCALE_HOST_START_IN"); pszStart && chdir(pszStart) != 0) {
        std::printf("error chdir %s\n", pszStart);
        return 1;
    }
    void* hModule = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!hModule) {
        std::printf("error %s\n", dlerror());
        return 1;
    }
    auto pfnSetLanguage = reinterpret_cast<PFN_SET_LANGUAGE>(dlsym(hModule, "__MesaSetLanguage__"));
    std::printf("export %p\n", reinterpret_cast<void*>(pfnSetLanguage));
    PrintStep("loaded");
    for (int i = 2; i < argc && pfnSetLanguage; ++i) {
        const std::string culture = argv[i];
        if (culture.compare(0, 3, "cd:") == 0) {
            if (chdir(culture.c_str() + 3) != 0)
                std::printf("error chdir %s\n", culture.c_str() + 3);
            PrintStep("cd " + culture.substr(3));
            continue;
        }
        const std::u16string wide(culture.begin(), culture.end());
        pfnSetLanguage(culture == "-" ? nullptr : wide.c_str());
        PrintStep("culture " + culture);
    }
    dlclose(hModule);
    PrintStep("unloaded");
    return 0;
}
