// Finding and loading the language library: its name from the module's
// file, the culture folders tried, the cultures refused, and the release of
// the previous library. The libraries are copies of a fixture that logs
// its loads and unloads.
#include "LocaleTestSupport.h"

#include "locale/Language.h"
#include "platform/Module.h"

#include <sstream>

namespace {

// Tests the search for a language library in three parts: the path made from a module's file name,
// the check on culture names, and the loading itself. The loading tests use a copy of the fixture
// library as the module and keep the language library in use in one handle, which equals the
// module's handle when its own resources serve. Apply replaces what the previous call left there,
// and Log returns and clears the loads and unloads since it was last called. The order of calls is
// therefore part of what those tests expect.
TEST(LanguageLibraryNameTest, NamedAfterTheModuleFile)
{
    const struct {
        const char* pszModule;
        LanguageLibraryChoice nChoice;
        const char* pszLibrary;
    } cases[] = {
        {"/m/TarnZip.dll", LANGUAGE_LIBRARY_FILE, "/m/TarnZip-DLL-mui.dll"},
        {"/m/TarnZip.Dll", LANGUAGE_LIBRARY_FILE, "/m/TarnZip-DLL-mui.dll"},
        {"/m/tool.exe", LANGUAGE_LIBRARY_FILE, "/m/tool-EXE-mui.dll"},
        {"/m/ctl.oCx", LANGUAGE_LIBRARY_FILE, "/m/ctl-OCX-mui.dll"},
        {"/m/a.b.dll", LANGUAGE_LIBRARY_FILE, "/m/a.b-DLL-mui.dll"},
        {"/m/x.bin", LANGUAGE_LIBRARY_FILE, "/m/x.bin-mui.dll"},
        {"/m/libTarnZip.so", LANGUAGE_LIBRARY_FILE, "/m/libTarnZip.so-mui.dll"},
        {"/m/noext", LANGUAGE_LIBRARY_FILE, "/m/noext-mui.dll"},
        {"/m/.dll", LANGUAGE_OWN_NO_NAME, ""},
        {"/m/", LANGUAGE_OWN_NO_NAME, ""},
        {"TarnZip.dll", LANGUAGE_OWN_NO_FOLDER, ""},
        {"", LANGUAGE_OWN_NO_FOLDER, ""},
    };
    for (const auto& c : cases) {
        // The '#' shows that a refused module name clears the text: those cases expect an empty
        // string, not an untouched buffer.
        WCHAR sz[LANGUAGE_LIBRARY_PATH_CHARS] = {u'#'};
        // For a culture without a folder of its own the path names the library in the module
        // folder. The endings dll, exe and ocx become an upper-case suffix, so a.b.dll gives
        // a.b-DLL-mui.dll; another ending stays as it is.
        EXPECT_EQ(LanguageLibraryPath(TZTEXT("xx-none"), TzFromUtf8(c.pszModule).c_str(), sz,
                                      LANGUAGE_LIBRARY_PATH_CHARS),
                  c.nChoice)
            << c.pszModule;
        EXPECT_EQ(TzToUtf8(sz), c.pszLibrary) << c.pszModule;
    }
    WCHAR sz[10];
    // The full path has 22 characters and needs 23 with its terminator, far more than 10.
    EXPECT_EQ(LanguageLibraryPath(TZTEXT(""), TZTEXT("/m/TarnZip.dll"), sz, 10), LANGUAGE_OWN_PATH_TOO_LONG);
    EXPECT_EQ(sz[0], 0) << "a path that does not fit is refused, not cut";
    // The same short buffer does not matter here, because English is recognised before a path has
    // to fit.
    EXPECT_EQ(LanguageLibraryPath(TZTEXT("EN-us"), TZTEXT("/m/TarnZip.dll"), sz, 10), LANGUAGE_OWN_ENGLISH);
}

TEST(CultureNameTest, OnlyLettersDigitsAndDashes)
{
    // An empty name is valid while a null one is not. A letter outside ASCII is refused like a
    // separator.
    const struct {
        const WCHAR* psz;
        BOOL bValid;
    } cases[] = {
        {TZTEXT("de-DE"), TRUE},  {TZTEXT("sr-SP-Latn"), TRUE}, {TZTEXT("zh-CHS"), TRUE},   {TZTEXT(""), TRUE},
        {TZTEXT("de_DE"), FALSE}, {TZTEXT("../x"), FALSE},      {TZTEXT(".."), FALSE},      {TZTEXT("de/x"), FALSE},
        {TZTEXT("de\\x"), FALSE}, {TZTEXT("de DE"), FALSE},     {TZTEXT("d\u00E9"), FALSE}, {nullptr, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCultureName(c.psz), c.bValid) << (c.psz ? TzToUtf8(c.psz) : "(null)");
}

class LanguageLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before the module is loaded, because the fixture writes its log line from a
        // constructor that runs during the load.
        env.Set("TZ_FIXTURE_LOG", folder / "log");
        CopyFileTo(TZ_FIXTURE_LIBRARY, folder / "mod/TarnZip.dll");
        m_hModule = TzLoadLibrary(folder.Wide("mod/TarnZip.dll").c_str());
        ASSERT_NE(m_hModule, nullptr);
        // Throws away the line for the module's own load, so the tests see only language
        // libraries.
        Log();
    }
    void TearDown() override
    {
        // The handle may be null, a language library or the module's own handle here. The last is
        // not freed by this call, which leaves the next line as the module's one release.
        FreeLanguageLibrary(&m_hLibrary, m_hModule);
        TzFreeLibrary(m_hModule);
    }

    // "de/": a language library in mod/de; "": one in mod itself; "de!":
    // an empty folder mod/de.
    void Put(const std::string& where)
    {
        if (!where.empty() && where.back() == '!')
            MakeFolder(folder / ("mod/" + where.substr(0, where.size() - 1)));
        else
            CopyFileTo(TZ_FIXTURE_LIBRARY, folder / ("mod/" + where + "TarnZip-DLL-mui.dll"));
    }

    // Where the library in use lies below mod/, or "own" for the module's
    // own resources.
    std::string Apply(const WCHAR* pszCulture)
    {
        LoadLanguageLibrary(pszCulture, m_hModule, &m_hLibrary);
        if (m_hLibrary == m_hModule)
            return "own";
        WCHAR sz[LANGUAGE_LIBRARY_PATH_CHARS];
        TzGetModuleFileName(m_hLibrary, sz, LANGUAGE_LIBRARY_PATH_CHARS);
        const std::string path = TzToUtf8(sz), prefix = folder / "mod/";
        // A library from outside mod is returned with its full path, so it cannot be mistaken for
        // an expected one.
        return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    }

    // The loads and unloads since the last call, paths shortened as above.
    std::vector<std::string> Log()
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(folder / "log"));
        // Deleting the file starts the next call from nothing; the fixture opens it in append
        // mode, which creates it again.
        std::filesystem::remove(folder / "log");
        for (std::string line; std::getline(in, line);) {
            // Cuts the folder out of the middle of the line: "load <scratch>/mod/de/x" becomes
            // "load de/x".
            const size_t nAt = line.find(folder / "mod/");
            if (nAt != std::string::npos)
                line.erase(nAt, (folder / "mod/").size());
            lines.push_back(line);
        }
        return lines;
    }

    ScratchFolder folder;
    ScopedEnvironment env;
    HINSTANCE m_hModule = nullptr;
    HINSTANCE m_hLibrary = nullptr;
};

TEST_F(LanguageLibraryTest, CultureFoldersAreTriedFromTheFullNameDown)
{
    const std::string lib = "TarnZip-DLL-mui.dll";
    // For sr-SP-Latn the search goes through sr-SP-Latn, sr-SP and sr, then the module folder. The
    // first culture folder that exists ends it, even when empty. A refused name such as "../evil"
    // is treated like the empty culture and gets the library in mod.
    const struct {
        const char* pszCulture; // "(null)": a null culture
        std::vector<std::string> put;
        std::string loaded;
    } cases[] = {
        {"de-DE", {"de/"}, "de/" + lib},
        {"de-DE", {"de-DE!", "de/", ""}, "own"}, // the first folder found is the only one tried
        {"de-DE", {"de-DE/", "de/"}, "de-DE/" + lib},
        {"sr-SP-Latn", {"sr-SP/", "sr/"}, "sr-SP/" + lib},
        {"sr-SP-Latn", {"sr/"}, "sr/" + lib},
        {"sr-SP-Latn", {""}, lib},
        {"sr-SP-Latn", {}, "own"},
        {"", {"de/", ""}, lib},
        {"(null)", {"de/", ""}, lib},
        {"EN-us", {"en-US/", ""}, "own"},
        {"../evil", {"", "../evil/"}, lib},
        {"de/../../evil", {"", "de/", "../evil/"}, lib},
        {"de DE", {"", "de DE/"}, lib},
        {"..", {"", "../"}, lib},
    };
    for (const auto& c : cases) {
        // The cases with ".." put copies outside mod, in evil and in the scratch folder itself, so
        // these are cleared as well.
        std::filesystem::remove_all(folder / "evil");
        std::filesystem::remove(folder / "TarnZip-DLL-mui.dll");
        // The module's own file stays. The library of the previous case may still be loaded;
        // deleting its file does not unload it, and the next Apply releases it.
        for (const auto& entry : std::filesystem::directory_iterator(folder / "mod"))
            if (entry.path().filename() != "TarnZip.dll")
                std::filesystem::remove_all(entry.path());
        for (const std::string& where : c.put)
            Put(where);
        const TzString culture = TzFromUtf8(c.pszCulture);
        const bool bNull = std::string(c.pszCulture) == "(null)";
        EXPECT_EQ(Apply(bNull ? nullptr : culture.c_str()), c.loaded) << c.pszCulture;
    }
}

TEST_F(LanguageLibraryTest, ThePreviousLibraryIsReleasedBeforeTheNextIsLookedFor)
{
    Put("de/");
    Put("");
    EXPECT_EQ(Apply(TZTEXT("de-DE")), "de/TarnZip-DLL-mui.dll");
    EXPECT_EQ(Log(), std::vector<std::string>({"load de/TarnZip-DLL-mui.dll"}));
    // The release has to come first. Loading the same file while it is still held would only raise
    // the loader's count, and the fixture would log neither an unload nor a load.
    EXPECT_EQ(Apply(TZTEXT("de-DE")), "de/TarnZip-DLL-mui.dll");
    EXPECT_EQ(Log(), std::vector<std::string>({"unload de/TarnZip-DLL-mui.dll", "load de/TarnZip-DLL-mui.dll"}))
        << "the same culture twice: released and loaded again";
    EXPECT_EQ(Apply(TZTEXT("EN-us")), "own");
    EXPECT_EQ(Log(), std::vector<std::string>({"unload de/TarnZip-DLL-mui.dll"}));
    EXPECT_EQ(Apply(TZTEXT("")), "TarnZip-DLL-mui.dll");
    EXPECT_EQ(Apply(TZTEXT("it-IT")), "TarnZip-DLL-mui.dll");
    // Drops the lines of the last two switches, so the check below sees only the release.
    Log();

    FreeLanguageLibrary(&m_hLibrary, m_hModule);
    EXPECT_EQ(m_hLibrary, nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>({"unload TarnZip-DLL-mui.dll"}));
    // The module's own handle is never freed.
    m_hLibrary = m_hModule;
    FreeLanguageLibrary(&m_hLibrary, m_hModule);
    EXPECT_EQ(m_hLibrary, nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(LanguageLibraryTest, ALibraryThatFailsToLoadLeavesTheOwnResources)
{
    Put("");
    MakeFolder(folder / "mod/de");
    // The file has the right name but cannot be loaded. Since the folder de exists, the search has
    // already ended there and does not go back to the good copy in mod.
    WriteWholeFile(folder / "mod/de/TarnZip-DLL-mui.dll", BytesOf("not a library"));
    EXPECT_EQ(Apply(TZTEXT("de-AT")), "own");
    // No load line at all shows that the good copy was not even tried.
    EXPECT_TRUE(Log().empty());
}

} // namespace
