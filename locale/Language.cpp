/*
 * Picks a culture, works out which language library serves it, and loads or frees that library. At
 * start the module's export is either handed to the host's library or called directly with a
 * culture taken from the settings file or the user's locale. Loading turns a culture into a path
 * by probing folders beside the module, and falls back to the module's own handle when no library
 * results. A stored handle equal to the module's own therefore means there is nothing to free.
 */
#include "locale/Language.h"

#include "locale/CultureTable.h"
#include "locale/HostSettings.h"
#include "locale/UserLocale.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace {

const WCHAR LANGUAGE_MANAGER_NAME[] = TZTEXT("Mesa Manager.exe");
const WCHAR LANGUAGE_HOST_LIBRARY[] = TZTEXT("Kestrel.dll");
const WCHAR LANGUAGE_LIBRARY_SUFFIX[] = TZTEXT("-mui.dll");
constexpr size_t LANGUAGE_LIBRARY_NAME_CHARS = 64;

typedef void(TZ_WINAPI* PFN_LOCALIZED_LANGUAGE)(void* pCallback);
typedef DWORD(TZ_WINAPI* PFN_GETLONGPATHNAMEW)(const WCHAR* pszShort, WCHAR* pszLong, DWORD nChars);

// The binding of the host's language library: set on first use (at start
// or exit, on the loader's thread) and never released.
HMODULE g_hHostLibrary = nullptr;
bool g_bHostLibraryLoaded = false;
PFN_LOCALIZED_LANGUAGE g_pfnSetLocalizedLanguage = nullptr;
bool g_bSetResolved = false;
PFN_LOCALIZED_LANGUAGE g_pfnRemoveLocalizedLanguage = nullptr;
bool g_bRemoveResolved = false;

const WCHAR g_szSeparator[] = {TZ_PATH_SEPARATOR, 0};

// Stands in for a host entry that cannot be found, so callers can use their pointer without a null
// test.
void TZ_WINAPI NoLocalizedLanguage(void*) {}

PFN_LOCALIZED_LANGUAGE ResolveHostEntry(const char* pszDecoratedName)
{
    if (!g_bHostLibraryLoaded) {
        WCHAR szName[LANGUAGE_LIBRARY_NAME_CHARS];
        if (TzPlatformLibraryName(LANGUAGE_HOST_LIBRARY, szName, LANGUAGE_LIBRARY_NAME_CHARS))
            g_hHostLibrary = TzLoadNamedLibrary(szName);
        // Set even when the load failed, so a missing library is tried once and not again for the
        // second entry.
        g_bHostLibraryLoaded = true;
    }
    TZ_PROC pfn = g_hHostLibrary ? TzGetProcAddress(g_hHostLibrary, pszDecoratedName) : nullptr;
    return pfn ? reinterpret_cast<PFN_LOCALIZED_LANGUAGE>(pfn) : &NoLocalizedLanguage;
}

void* HostCallback(LANGUAGE_SET_PROC pfnSetLanguage)
{
    return reinterpret_cast<void*>(pfnSetLanguage);
}

// Compares with ASCII ranges only, so accented letters fail, as do ".", "_" and both separators:
// "de_DE" is refused, "de-DE" passes.
bool IsCultureChar(WCHAR c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The long form of a path given in short (8.3) names, where the system has
// them (GetLongPathNameW of kernel32, looked up on every call).
TzString LongPathOf(const WCHAR* pszPath)
{
    HMODULE hKernel = TzGetModuleHandle(TZTEXT("kernel32"));
    TZ_PROC pfn = hKernel ? TzGetProcAddress(hKernel, "GetLongPathNameW") : nullptr;
    if (!pfn)
        return pszPath;
    WCHAR szLong[HOST_MODULE_PATH_CHARS];
    const DWORD n = reinterpret_cast<PFN_GETLONGPATHNAMEW>(pfn)(pszPath, szLong, HOST_MODULE_PATH_CHARS);
    // GetLongPathNameW returns the length without the terminator on success, the size needed when
    // the buffer is too small, and 0 on failure. Only 1 to 259 means szLong holds a whole path.
    if (n >= 1 && n < HOST_MODULE_PATH_CHARS && TzStrICmp(szLong, pszPath) != 0)
        return szLong;
    return pszPath;
}

bool IsResourceExtension(const TzString& extension)
{
    return TzStrICmp(extension.c_str(), TZTEXT("dll")) == 0 || TzStrICmp(extension.c_str(), TZTEXT("exe")) == 0 ||
           TzStrICmp(extension.c_str(), TZTEXT("ocx")) == 0;
}

} // namespace

// The empty text passes, as no character in it fails; null does not.
BOOL IsCultureName(const WCHAR* pszCulture)
{
    if (!pszCulture)
        return FALSE;
    for (; *pszCulture; ++pszCulture)
        if (!IsCultureChar(*pszCulture))
            return FALSE;
    return TRUE;
}

// With culture "de-AT", module C:\App\TarnZip.dll and only C:\App\de present, the result is
// C:\App\de\TarnZip-DLL-mui.dll. The file itself is not checked here; loading it is the test.
LanguageLibraryChoice LanguageLibraryPath(const WCHAR* pszCulture, const WCHAR* pszModulePath, WCHAR* pszOut,
                                          size_t nOutChars)
{
    // Cleared first, so each early return leaves the empty text.
    if (pszOut && nOutChars)
        pszOut[0] = 0;
    if (!pszCulture || !IsCultureName(pszCulture))
        pszCulture = TZTEXT("");
    // Only this exact name, in either case, stops here; "en" or "en-GB" goes on to the folder
    // search.
    if (TzStrICmp(pszCulture, TZTEXT("en-US")) == 0)
        return LANGUAGE_OWN_ENGLISH;

    // The library is named after the module's base name, so a short form such as TARNZI~1.DLL
    // would lead to the wrong file name.
    const TzString path = LongPathOf(pszModulePath ? pszModulePath : TZTEXT(""));
    size_t nSeparator = path.rfind(TZ_PATH_SEPARATOR);
    if (nSeparator == TzString::npos)
        nSeparator = path.rfind(u'/');
    if (nSeparator == TzString::npos)
        return LANGUAGE_OWN_NO_FOLDER;
    const TzString moduleFolder = path.substr(0, nSeparator) + g_szSeparator;
    TzString name = path.substr(nSeparator + 1);

    TzString extension;
    const size_t nDot = name.rfind(u'.');
    if (nDot != TzString::npos && IsResourceExtension(name.substr(nDot + 1))) {
        // Capitals whatever the file's own case, so one library name serves "TarnZip.dll" and
        // "TarnZip.DLL" where file names are case-sensitive.
        for (size_t i = nDot + 1; i < name.size(); ++i)
            extension += TzToUpper(name[i]);
        name.resize(nDot);
    }
    // Reached by a path that ends in a separator or by a file called just ".dll".
    if (name.empty())
        return LANGUAGE_OWN_NO_NAME;
    TzString libraryName = name;
    if (!extension.empty())
        libraryName += TZTEXT("-") + extension;
    libraryName += LANGUAGE_LIBRARY_SUFFIX;

    // sr-SP-Latn, then sr-SP, then sr; the first folder that exists is the
    // one, whether or not it holds the library.
    TzString culture = pszCulture;
    // Each pass drops the last "-" part, or everything when no dash is left, so the loop ends. An
    // empty culture then means the module folder itself, which is not probed.
    while (!culture.empty() && !DirectoryExists((moduleFolder + culture).c_str())) {
        const size_t nDash = culture.rfind(u'-');
        culture.resize(nDash == TzString::npos ? 0 : nDash);
    }
    TzString library = moduleFolder;
    if (!culture.empty())
        library += culture + g_szSeparator;
    library += libraryName;
    // ">=" keeps room for the terminator: 1023 characters fit a capacity of 1024.
    if (!pszOut || library.size() >= nOutChars)
        return LANGUAGE_OWN_PATH_TOO_LONG;
    TzStrCopy(pszOut, nOutChars, library.c_str());
    return LANGUAGE_LIBRARY_FILE;
}

// Any value in *phLibrary other than 0 or hModule is freed as an owned handle, so it must be
// initialised before the first call.
void LoadLanguageLibrary(const WCHAR* pszCulture, HINSTANCE hModule, HINSTANCE* phLibrary)
{
    if (!phLibrary)
        return;
    // The previous library goes first, whatever comes next.
    if (*phLibrary && *phLibrary != hModule)
        TzFreeLibrary(*phLibrary);
    *phLibrary = hModule;

    WCHAR szModulePath[HOST_MODULE_PATH_CHARS];
    TzGetModuleFileName(hModule, szModulePath, HOST_MODULE_PATH_CHARS);
    WCHAR szLibrary[LANGUAGE_LIBRARY_PATH_CHARS];
    // For every other choice *phLibrary already holds hModule, and resources come from the module
    // itself.
    if (LanguageLibraryPath(pszCulture, szModulePath, szLibrary, LANGUAGE_LIBRARY_PATH_CHARS) != LANGUAGE_LIBRARY_FILE)
        return;
    HINSTANCE hLibrary = TzLoadLibrary(szLibrary);
    *phLibrary = hLibrary ? hLibrary : hModule;
}

// Leaves null behind, so a second call frees nothing.
void FreeLanguageLibrary(HINSTANCE* phLibrary, HINSTANCE hModule)
{
    if (!phLibrary)
        return;
    if (*phLibrary && *phLibrary != hModule)
        TzFreeLibrary(*phLibrary);
    *phLibrary = nullptr;
}

BOOL IsManagerHost()
{
    WCHAR szHost[LANGUAGE_HOST_PATH_CHARS];
    TzGetModuleFileName(nullptr, szHost, LANGUAGE_HOST_PATH_CHARS);
    return TzStrStr(szHost, LANGUAGE_MANAGER_NAME) != nullptr;
}

void CallSetLocalizedLanguage(void* pCallback)
{
    if (!g_bSetResolved) {
        // The stdcall-decorated export name: a leading underscore, and "@4" for four bytes of
        // arguments.
        g_pfnSetLocalizedLanguage = ResolveHostEntry("_MesaSetLocalizedLanguage@4");
        g_bSetResolved = true;
    }
    g_pfnSetLocalizedLanguage(pCallback);
}

// Loads the host library itself if CallSetLocalizedLanguage has not run before.
void CallRemoveLocalizedLanguage(void* pCallback)
{
    if (!g_bRemoveResolved) {
        g_pfnRemoveLocalizedLanguage = ResolveHostEntry("_MesaRemoveLocalizedLanguage@4");
        g_bRemoveResolved = true;
    }
    g_pfnRemoveLocalizedLanguage(pCallback);
}

namespace {

// A name cut short would be another file: none is read instead.
BOOL AppendSettingsFileName(WCHAR* pszFolder, size_t nChars)
{
    // An empty folder would otherwise give the bare file name, a relative path.
    if (!pszFolder[0] || !TzStrCat(pszFolder, nChars, HOST_SETTINGS_FILE_NAME)) {
        pszFolder[0] = 0;
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL UserSettingsFileOf(const WCHAR* pszModulePath, WCHAR* pszOut, size_t nOutChars)
{
    // The folder call returns null for a null buffer or zero capacity, and "&&" then keeps the
    // append from touching it.
    return HostSettingsFolderOf(pszModulePath, pszOut, nOutChars) && AppendSettingsFileName(pszOut, nOutChars);
}

BOOL UserSettingsFile(HMODULE hModule, WCHAR* pszOut, size_t nOutChars)
{
    return GetHostSettingsFolder(hModule, pszOut, nOutChars) && AppendSettingsFileName(pszOut, nOutChars);
}

CultureSource ChooseCulture(const WCHAR* pszSettingsFile, WCHAR* pszCulture, size_t nCultureChars)
{
    // Needs room for at least one character. A skipped read, a missing key and an empty value all
    // leave this empty text and lead to the locale.
    pszCulture[0] = 0;
    if (pszSettingsFile && *pszSettingsFile)
        TzGetPrivateProfileString(TZTEXT("Language"), TZTEXT("CultureName"), TZTEXT(""), pszCulture,
                                  (DWORD)nCultureChars, pszSettingsFile);
    // A culture from the file is used as it is, known to the table or not.
    if (pszCulture[0])
        return CULTURE_FROM_SETTINGS;
    TzStrCopy(pszCulture, nCultureChars, CultureNameFromLcid(UserDefaultLcid()));
    return CULTURE_FROM_LOCALE;
}

// Outside the manager program pfnSetLanguage runs before this returns, so whatever it uses must be
// ready by then.
void InitLanguage(HINSTANCE hInstance, LANGUAGE_SET_PROC pfnSetLanguage)
{
    if (IsManagerHost()) {
        CallSetLocalizedLanguage(HostCallback(pfnSetLanguage));
        return;
    }
    WCHAR szSettingsFile[HOST_MODULE_PATH_CHARS];
    const BOOL bSettings = UserSettingsFile(hInstance, szSettingsFile, HOST_MODULE_PATH_CHARS);
    WCHAR szCulture[LANGUAGE_CULTURE_CHARS];
    ChooseCulture(bSettings ? szSettingsFile : nullptr, szCulture, LANGUAGE_CULTURE_CHARS);
    pfnSetLanguage(szCulture);
}

// Asks for the host again instead of remembering the choice made at start; outside the manager
// program there is nothing to undo.
void ExitLanguage(LANGUAGE_SET_PROC pfnSetLanguage)
{
    if (IsManagerHost())
        CallRemoveLocalizedLanguage(HostCallback(pfnSetLanguage));
}
