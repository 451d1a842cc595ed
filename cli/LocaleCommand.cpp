// tarnzip locale: which language the plug-in would pick on this machine,
// and why; tarnzip locale --lcid N: the culture name of a locale identifier.
#include "cli/ToolCommand.h"
#include "locale/CultureTable.h"
#include "locale/HostSettings.h"
#include "locale/Language.h"
#include "locale/UserLocale.h"
#include "platform/Module.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const char LOCALE_USAGE[] = "usage: tarnzip locale [--module FILE]\n"
                            "       tarnzip locale --lcid ID\n";

void PrintHelp()
{
    std::printf("%s\n"
                "Shows how the plug-in picks its language: the user settings folder and\n"
                "file, the culture and where it came from, and the language library it\n"
                "would load, or that it uses its own resources.\n\n"
                "  --module FILE  the plug-in's file (default: the plug-in beside this tool)\n"
                "  --lcid ID      print the culture name of a locale identifier (0x0407 or\n"
                "                 1031); exit status 1 when the table has no such identifier\n",
                LOCALE_USAGE);
}

int UsageError(const std::string& text)
{
    ToolError(text);
    std::fputs(LOCALE_USAGE, stderr);
    return TOOL_EXIT_USAGE;
}

bool ParseLcid(const std::string& text, LCID* pLcid)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long long nValue = std::strtoull(text.c_str(), &pEnd, 0);
    if (*pEnd || errno == ERANGE || nValue > 0xFFFFFFFFull)
        return false;
    *pLcid = (LCID)nValue;
    return true;
}

const char* Presence(bool bThere)
{
    return bThere ? "found" : "not found";
}

// The plug-in's file beside the tool: TarnZip.dll, or libTarnZip.so on POSIX.
TzString DefaultModulePath()
{
    WCHAR szTool[HOST_MODULE_PATH_CHARS];
    WCHAR szName[64];
    if (!TzGetModuleFileName(nullptr, szTool, HOST_MODULE_PATH_CHARS) ||
        !TzPlatformLibraryName(TZTEXT("TarnZip.dll"), szName, 64))
        return TzString();
    const WCHAR* pszSeparator = TzStrRChr(szTool, TZ_PATH_SEPARATOR);
    if (!pszSeparator)
        return szName;
    return TzString(szTool, (size_t)(pszSeparator - szTool) + 1) + szName;
}

// The culture folders tried in turn: de-DE, then de; the first that exists
// is the one whose library counts.
void PrintCultureFolders(const WCHAR* pszCulture, const WCHAR* pszModule)
{
    const WCHAR* pszSeparator = TzStrRChr(pszModule, TZ_PATH_SEPARATOR);
    if (!pszSeparator || !IsCultureName(pszCulture))
        return;
    const TzString folder(pszModule, (size_t)(pszSeparator - pszModule) + 1);
    for (TzString culture = pszCulture; !culture.empty();) {
        const bool bThere = DirectoryExists((folder + culture).c_str());
        std::printf("culture folder:        %s (%s)\n", TzToUtf8(folder + culture).c_str(), Presence(bThere));
        if (bThere)
            return;
        const size_t nDash = culture.rfind(u'-');
        culture.resize(nDash == TzString::npos ? 0 : nDash);
    }
}

void PrintLanguageLibrary(const WCHAR* pszCulture, const WCHAR* pszModule)
{
    WCHAR szLibrary[LANGUAGE_LIBRARY_PATH_CHARS];
    switch (LanguageLibraryPath(pszCulture, pszModule, szLibrary, LANGUAGE_LIBRARY_PATH_CHARS)) {
    case LANGUAGE_LIBRARY_FILE:
        if (FileExists(szLibrary))
            std::printf("language library:      %s\n", TzToUtf8(szLibrary).c_str());
        else
            std::printf("language library:      %s (not found: the module's own resources are used)\n",
                        TzToUtf8(szLibrary).c_str());
        return;
    case LANGUAGE_OWN_ENGLISH:
        std::printf("language library:      none for en-US: the module's own resources are used\n");
        return;
    case LANGUAGE_OWN_NO_FOLDER:
        std::printf("language library:      none, the module path has no folder: the module's own resources "
                    "are used\n");
        return;
    case LANGUAGE_OWN_NO_NAME:
        std::printf("language library:      none, the module has no file name: the module's own resources "
                    "are used\n");
        return;
    case LANGUAGE_OWN_PATH_TOO_LONG:
        std::printf("language library:      none, its path would be too long: the module's own resources "
                    "are used\n");
        return;
    }
}

int ShowLocale(const TzString& module)
{
    const std::string moduleUtf8 = TzToUtf8(module);
    std::printf("module:                %s (%s)\n", moduleUtf8.c_str(), Presence(FileExists(module.c_str())));
    const WCHAR* pszSeparator = TzStrRChr(module.c_str(), TZ_PATH_SEPARATOR);
    if (pszSeparator) {
        const TzString ini = TzString(module.c_str(), (size_t)(pszSeparator - module.c_str()) + 1) +
                             HOST_SETTINGS_FILE_NAME;
        std::printf("installation settings: %s (%s)\n", TzToUtf8(ini).c_str(), Presence(FileExists(ini.c_str())));
    }

    WCHAR szFolder[HOST_MODULE_PATH_CHARS];
    HostSettingsFolderOf(module.c_str(), szFolder, HOST_MODULE_PATH_CHARS);
    std::printf("user settings folder:  %s\n", szFolder[0] ? TzToUtf8(szFolder).c_str() : "(none)");
    WCHAR szSettings[HOST_MODULE_PATH_CHARS];
    const BOOL bSettings = UserSettingsFileOf(module.c_str(), szSettings, HOST_MODULE_PATH_CHARS);
    if (bSettings)
        std::printf("user settings file:    %s (%s)\n", TzToUtf8(szSettings).c_str(),
                    Presence(FileExists(szSettings)));
    else
        std::printf("user settings file:    none (its path would be too long)\n");

    WCHAR szCulture[LANGUAGE_CULTURE_CHARS];
    const CultureSource nSource = ChooseCulture(bSettings ? szSettings : nullptr, szCulture, LANGUAGE_CULTURE_CHARS);
    const std::string culture = TzToUtf8(szCulture);
    if (nSource == CULTURE_FROM_SETTINGS) {
        std::printf("culture:               %s (from \"CultureName\" in the user settings file)\n", culture.c_str());
    } else {
        WCHAR szWhere[256];
        TzDescribeUserLocale(szWhere, 256);
        const LCID lcid = UserDefaultLcid();
        if (szCulture[0])
            std::printf("culture:               %s (from the user's locale: %s, LCID 0x%04X)\n", culture.c_str(),
                        TzToUtf8(szWhere).c_str(), (unsigned)lcid);
        else
            std::printf("culture:               none (the user's locale, %s, has LCID 0x%04X, which the culture "
                        "table does not hold)\n",
                        TzToUtf8(szWhere).c_str(), (unsigned)lcid);
    }
    if (!IsCultureName(szCulture))
        std::printf("                       not a culture name (letters, digits and \"-\"): taken as none\n");
    if (TzStrICmp(szCulture, TZTEXT("en-US")) != 0)
        PrintCultureFolders(szCulture, module.c_str());
    PrintLanguageLibrary(szCulture, module.c_str());
    std::printf("In the host's manager program (\"Mesa Manager.exe\") the host's language library\n"
                "chooses the culture instead.\n");
    return TOOL_EXIT_OK;
}

} // namespace

int RunLocaleCommand(const ToolArgs& args)
{
    std::string module, lcid;
    bool bLcid = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsHelpFlag(arg)) {
            PrintHelp();
            return TOOL_EXIT_OK;
        }
        if ((arg == "--module" || arg == "--lcid") && i + 1 < args.size()) {
            (arg == "--module" ? module : lcid) = args[++i];
            bLcid = bLcid || arg == "--lcid";
        } else {
            return UsageError("unexpected argument '" + arg + "'");
        }
    }
    if (bLcid) {
        LCID nLcid;
        if (!ParseLcid(lcid, &nLcid))
            return UsageError("--lcid wants a number such as 0x0407 or 1031, not '" + lcid + "'");
        const WCHAR* pszName = CultureNameFromLcid(nLcid);
        if (!*pszName) {
            char szLcid[16];
            std::snprintf(szLcid, sizeof szLcid, "0x%04X", (unsigned)nLcid);
            ToolError(std::string(szLcid) + " is not in the culture table");
            return TOOL_EXIT_FAILED;
        }
        std::printf("%s\n", TzToUtf8(pszName).c_str());
        return TOOL_EXIT_OK;
    }
    TzString modulePath = module.empty() ? DefaultModulePath() : TzFromUtf8(module);
    // The module folder is what the name is cut at.
    if (!modulePath.empty() && !TzStrRChr(modulePath.c_str(), TZ_PATH_SEPARATOR))
        modulePath = TzString(TZTEXT(".")) + TZ_PATH_SEPARATOR + modulePath;
    if (modulePath.empty()) {
        ToolError("cannot tell where the plug-in is; name it with --module FILE");
        return TOOL_EXIT_FAILED;
    }
    return ShowLocale(modulePath);
}
