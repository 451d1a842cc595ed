// tarnzip locale: which language the plug-in would pick on this machine,
// and why; tarnzip locale --lcid N: the culture name of a locale identifier.
#include "cli/ToolCommand.h"
#include "cli/ToolOutput.h"
#include "cli/ToolParser.h"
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

const char LOCALE_USAGE[] =
    "usage: tarnzip locale [--module FILE]\n"
    "       tarnzip locale --lcid ID\n";
const char LOCALE_HELP[] =
    "Shows how the plug-in picks its language: the user settings folder and\n"
    "file, the culture and where it came from, and the language library it\n"
    "would load, or that it uses its own resources.\n\n"
    "  --module FILE  the plug-in's file; by default the plug-in of this\n"
    "                 installation (LIBDIR beside this tool's BINDIR), else the one\n"
    "                 beside this tool, else that of the build tree the tool is in\n"
    "  --lcid ID      print the culture name of a locale identifier (0x0407 or\n"
    "                 1031); exit status 1 when the table has no such identifier\n"
    "  -h, --help     this text\n"
    "      --version  the version\n\n" TOOL_EXIT_HELP;

// Writes *pLcid only on success, so the caller must not read it after false.
bool ParseLcid(const std::string& text, LCID* pLcid)
{
    // strtoull accepts a sign and would turn "-1" into its largest value; for empty text it would
    // give 0 without an error.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* pEnd = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for a new one.
    errno = 0;
    // Base 0 lets the prefix choose: 0x0407 and 1031 give the same number, while a leading zero
    // alone means octal, so 0407 gives 263.
    const unsigned long long nValue = std::strtoull(text.c_str(), &pEnd, 0);
    // A character left over, as in "1031x", makes the whole text invalid, and the value must fit
    // in 32 bits before it is narrowed to an LCID.
    if (*pEnd || errno == ERANGE || nValue > 0xFFFFFFFFull)
        return false;
    *pLcid = (LCID)nValue;
    return true;
}

const char* Presence(bool bThere)
{
    return bThere ? "found" : "not found";
}

// Where the plug-in is, seen from the tool's folder: installed, the
// library folder beside the program folder; then beside the tool (as
// TarnZip.dll is installed on Windows); then the build tree's top folder,
// where the tool is in cli/.
#ifndef TARNZIP_LIBDIR_FROM_BINDIR
#define TARNZIP_LIBDIR_FROM_BINDIR "../lib"
#endif
// The order is the search order of DefaultModulePath, and the first entry also supplies the path
// reported when nothing is found. Folders are written with "/" and converted there; "." is
// compared literally.
const struct {
    const char* pszFolder;
    const char* pszWhere;
} g_moduleFolders[] = {
    {TARNZIP_LIBDIR_FROM_BINDIR, "the installation's"},
    {".", "beside the tool"},
    {"..", "the build tree's"},
};

// The first of the places that holds the plug-in, or the first place when
// none does; *ppszWhere names the place found, or stays null.
TzString DefaultModulePath(const char** ppszWhere)
{
    *ppszWhere = nullptr;
    WCHAR szTool[HOST_MODULE_PATH_CHARS];
    WCHAR szName[64];
    // An empty result tells the caller that the tool's own path or the library's name could not be
    // had. szName receives the name in the platform's form.
    if (!TzGetModuleFileName(nullptr, szTool, HOST_MODULE_PATH_CHARS) ||
        !TzPlatformLibraryName(TZTEXT("TarnZip.dll"), szName, 64))
        return TzString();
    const WCHAR* pszSeparator = TzStrRChr(szTool, TZ_PATH_SEPARATOR);
    // Without a folder there is nothing to search from; the bare name goes back and
    // RunLocaleCommand puts "." before it.
    if (!pszSeparator)
        return szName;
    // The + 1 keeps the separator, so that names can be appended directly.
    const TzString folder(szTool, (size_t)(pszSeparator - szTool) + 1);
    TzString first;
    for (const auto& place : g_moduleFolders) {
        TzString relative = TzFromUtf8(place.pszFolder);
        for (WCHAR& c : relative)
            if (c == u'/')
                c = TZ_PATH_SEPARATOR;
        // For a tool in /opt/bin, "." gives /opt/bin/NAME and "../lib" gives /opt/bin/../lib/NAME;
        // the ".." is left in the path as it is.
        const TzString path = relative == TZTEXT(".") ? folder + szName
                                                      : folder + relative + TZ_PATH_SEPARATOR + szName;
        if (first.empty())
            first = path;
        if (FileExists(path.c_str())) {
            *ppszWhere = place.pszWhere;
            return path;
        }
    }
    // *ppszWhere is still null here, which is how the caller tells this path from one that was
    // found.
    return first;
}

// The culture folders tried in turn: de-DE, then de; the first that exists
// is the one whose library counts.
void PrintCultureFolders(const WCHAR* pszCulture, const WCHAR* pszModule)
{
    const WCHAR* pszSeparator = TzStrRChr(pszModule, TZ_PATH_SEPARATOR);
    // The name becomes part of a path below, so one that is not a culture name is not tried at
    // all.
    if (!pszSeparator || !IsCultureName(pszCulture))
        return;
    const TzString folder(pszModule, (size_t)(pszSeparator - pszModule) + 1);
    // Each turn drops the part after the last dash: zh-Hant-TW, zh-Hant, zh, then the empty
    // string, which ends the loop. The search stops at the first folder that exists, even if no
    // library is in it.
    for (TzString culture = pszCulture; !culture.empty();) {
        const bool bThere = DirectoryExists((folder + culture).c_str());
        std::printf("culture folder:        %s (%s)\n", TzToUtf8(folder + culture).c_str(), Presence(bThere));
        if (bThere)
            return;
        const size_t nDash = culture.rfind(u'-');
        culture.resize(nDash == TzString::npos ? 0 : nDash);
    }
}

// Puts the answer of LanguageLibraryPath into words. szLibrary is read only in the
// LANGUAGE_LIBRARY_FILE case; the others say why there is no path.
void PrintLanguageLibrary(const WCHAR* pszCulture, const WCHAR* pszModule)
{
    WCHAR szLibrary[LANGUAGE_LIBRARY_PATH_CHARS];
    switch (LanguageLibraryPath(pszCulture, pszModule, szLibrary, LANGUAGE_LIBRARY_PATH_CHARS)) {
    case LANGUAGE_LIBRARY_FILE:
        // The path is only where the library would be, so whether it exists is asked separately.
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
        std::printf(
            "language library:      none, the module path has no folder: the module's own resources "
            "are used\n");
        return;
    case LANGUAGE_OWN_NO_NAME:
        std::printf(
            "language library:      none, the module has no file name: the module's own resources "
            "are used\n");
        return;
    case LANGUAGE_OWN_PATH_TOO_LONG:
        std::printf(
            "language library:      none, its path would be too long: the module's own resources "
            "are used\n");
        return;
    }
}

// Prints the decision in the order it is made: module, settings files, culture, culture folders,
// library. The module need not exist, since the rest is worked out from its path. The result is
// success even when things are missing, because saying so is the command's purpose.
int ShowLocale(const TzString& module)
{
    const std::string moduleUtf8 = TzToUtf8(module);
    std::printf("module:                %s (%s)\n", moduleUtf8.c_str(), Presence(FileExists(module.c_str())));
    const WCHAR* pszSeparator = TzStrRChr(module.c_str(), TZ_PATH_SEPARATOR);
    if (pszSeparator) {
        // The installation settings lie in the module's own folder; a path without a separator has
        // no such line.
        const TzString ini = TzString(module.c_str(), (size_t)(pszSeparator - module.c_str()) + 1) +
                             HOST_SETTINGS_FILE_NAME;
        std::printf("installation settings: %s (%s)\n", TzToUtf8(ini).c_str(), Presence(FileExists(ini.c_str())));
    }

    WCHAR szFolder[HOST_MODULE_PATH_CHARS];
    HostSettingsFolderOf(module.c_str(), szFolder, HOST_MODULE_PATH_CHARS);
    // An empty buffer means there is no such folder.
    std::printf("user settings folder:  %s\n", szFolder[0] ? TzToUtf8(szFolder).c_str() : "(none)");
    WCHAR szSettings[HOST_MODULE_PATH_CHARS];
    // Kept because it decides twice: what is printed here, and whether ChooseCulture gets a file
    // name or null below.
    const BOOL bSettings = UserSettingsFileOf(module.c_str(), szSettings, HOST_MODULE_PATH_CHARS);
    if (bSettings)
        std::printf("user settings file:    %s (%s)\n", TzToUtf8(szSettings).c_str(), Presence(FileExists(szSettings)));
    else
        std::printf("user settings file:    none (its path would be too long)\n");

    WCHAR szCulture[LANGUAGE_CULTURE_CHARS];
    // szSettings is passed only if its path fitted; otherwise null leaves the choice to the user's
    // locale.
    const CultureSource nSource = ChooseCulture(bSettings ? szSettings : nullptr, szCulture, LANGUAGE_CULTURE_CHARS);
    const std::string culture = TzToUtf8(szCulture);
    if (nSource == CULTURE_FROM_SETTINGS) {
        std::printf("culture:               %s (from \"CultureName\" in the user settings file)\n", culture.c_str());
    } else {
        // The locale is looked up here only to explain the choice, which ChooseCulture has already
        // made.
        WCHAR szWhere[256];
        TzDescribeUserLocale(szWhere, 256);
        const LCID lcid = UserDefaultLcid();
        // An empty culture means that the table has no name for the locale's LCID, so the LCID is
        // printed as the reason.
        if (szCulture[0])
            std::printf("culture:               %s (from the user's locale: %s, LCID 0x%04X)\n", culture.c_str(),
                        TzToUtf8(szWhere).c_str(), (unsigned)lcid);
        else
            std::printf(
                "culture:               none (the user's locale, %s, has LCID 0x%04X, which the culture "
                "table does not hold)\n",
                TzToUtf8(szWhere).c_str(), (unsigned)lcid);
    }
    if (!IsCultureName(szCulture))
        std::printf("                       not a culture name (letters, digits and \"-\"): taken as none\n");
    // en-US is served by the module's own resources, so there are no folders to try; the
    // comparison ignores case.
    if (TzStrICmp(szCulture, TZTEXT("en-US")) != 0)
        PrintCultureFolders(szCulture, module.c_str());
    PrintLanguageLibrary(szCulture, module.c_str());
    std::printf(
        "In the host's manager program (\"Mesa Manager.exe\") the host's language library\n"
        "chooses the culture instead.\n");
    return TOOL_EXIT_OK;
}

} // namespace

// Two separate uses: with --lcid it looks up one name and returns without touching any module;
// otherwise it settles on a module path and hands it to ShowLocale.
int RunLocaleCommand(const ToolArgs& args)
{
    CToolParser parser("locale", LOCALE_USAGE, LOCALE_HELP);
    std::string module, lcid;
    CLI::App& app = parser.App();
    CLI::Option* pModule = app.add_option("--module", module);
    CLI::Option* pLcid = app.add_option("--lcid", lcid);
    int nExit;
    if (!parser.Parse(args, &nExit))
        return nExit;
    // count() tells whether the option was given, whatever its value, so an empty one is still
    // checked by ParseLcid.
    if (pLcid->count()) {
        if (pModule->count())
            return parser.UsageError("--lcid and --module do not go together");
        LCID nLcid;
        if (!ParseLcid(lcid, &nLcid))
            return parser.UsageError("--lcid wants a number such as 0x0407 or 1031, not '" + lcid + "'");
        const WCHAR* pszName = CultureNameFromLcid(nLcid);
        // An unknown identifier comes back as an empty string. It is a failure and not a usage
        // error, since the number itself was well formed.
        if (!*pszName) {
            char szLcid[16];
            std::snprintf(szLcid, sizeof szLcid, "0x%04X", (unsigned)nLcid);
            ToolError(std::string(szLcid) + " is not in the culture table");
            return TOOL_EXIT_FAILED;
        }
        std::printf("%s\n", TzToUtf8(pszName).c_str());
        return TOOL_EXIT_OK;
    }
    const char* pszWhere = nullptr;
    // pszWhere stays null when --module is given and when the search finds nothing; the message
    // below reads it only in the second case.
    TzString modulePath = module.empty() ? DefaultModulePath(&pszWhere) : TzFromUtf8(module);
    // The module folder is what the name is cut at.
    if (!modulePath.empty() && !TzStrRChr(modulePath.c_str(), TZ_PATH_SEPARATOR))
        modulePath = TzString(TZTEXT(".")) + TZ_PATH_SEPARATOR + modulePath;
    // Happens when DefaultModulePath could not learn the tool's path or the library's name. A
    // plug-in that was merely not found still has a path and goes on.
    if (modulePath.empty()) {
        ToolError("cannot tell where the plug-in is; name it with --module FILE");
        return TOOL_EXIT_FAILED;
    }
    // Only a module that was searched for needs a word on where it was found; one named by the
    // user is shown by ShowLocale alone.
    if (module.empty())
        std::printf("plug-in used:          %s (%s)\n", TzToUtf8(modulePath).c_str(),
                    pszWhere ? pszWhere
                             : "not found in the installation, beside the tool or in the build tree; "
                               "name it with --module FILE");
    return ShowLocale(modulePath);
}
