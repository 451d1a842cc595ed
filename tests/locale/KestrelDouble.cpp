// A stand-in for the host's language library, libKestrel.so. It exports the
// two entry points under the plain C names a POSIX library gives them,
// appends "set <address>" and "remove <address>" to the file KESTREL_LOG
// names, and when KESTREL_CULTURE is set, calls the address it is given
// back with that culture, as the host's library does once it knows the
// user's language.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

typedef void (*PFN_SET_LANGUAGE)(const char16_t* pszCulture);

void Log(const char* pszWhat, void* pCallback)
{
    const char* pszLog = std::getenv("KESTREL_LOG");
    if (!pszLog || !*pszLog)
        return;
    if (FILE* pFile = std::fopen(pszLog, "a")) {
        std::fprintf(pFile, "%s %p\n", pszWhat, pCallback);
        std::fclose(pFile);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void MesaSetLocalizedLanguage(void* pCallback)
{
    Log("set", pCallback);
    const char* pszCulture = std::getenv("KESTREL_CULTURE");
    if (!pCallback || !pszCulture)
        return;
    std::u16string culture(pszCulture, pszCulture + std::char_traits<char>::length(pszCulture));
    reinterpret_cast<PFN_SET_LANGUAGE>(pCallback)(culture.c_str());
}

extern "C" __attribute__((visibility("default"))) void MesaRemoveLocalizedLanguage(void* pCallback)
{
    Log("remove", pCallback);
}
