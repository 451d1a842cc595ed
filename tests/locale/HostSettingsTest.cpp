// The user settings folder: the installation settings beside the module,
// the XDG folder that stands for the local application-data folder, and the
// fall-backs to the module folder.
#include "LocaleTestSupport.h"

#include "locale/HostSettings.h"
#include "platform/Module.h"

namespace {

// Checks how the user settings folder is derived from a module path, an ini file beside that
// module and the variables XDG_CONFIG_HOME and HOME. The fixture builds a scratch folder holding
// mod and cfg and points the variables into it, so default results lie below the scratch folder.
// Path tests prepare the ini file and the variables first and then ask FolderFor, which passes a
// guarded buffer. The remaining tests call the handle-based lookup, the file probes and the shell
// folder queries directly.
class HostSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeFolder(folder / "mod");
        MakeFolder(folder / "cfg");
        env.Set("XDG_CONFIG_HOME", folder / "cfg");
        env.Set("HOME", folder / "home");
    }

    void WriteIni(const std::string& text) { WriteWholeFile(folder / "mod/Program Settings.ini", BytesOf(text)); }

    std::string FolderFor(const std::string& modulePath, size_t nChars = HOST_MODULE_PATH_CHARS)
    {
        // The buffer has one element more than the function is told about. With 260 passed in,
        // index 260 must still hold '#' afterwards.
        std::vector<WCHAR> buffer(nChars + 1, u'#');
        const TzString module = TzFromUtf8(modulePath);
        WCHAR* psz = HostSettingsFolderOf(module.c_str(), buffer.data(), nChars);
        // The caller's buffer comes back even when the text in it is empty. A size of 0 returns
        // null instead, so this helper needs at least 1.
        EXPECT_EQ(psz, buffer.data());
        EXPECT_EQ(buffer[nChars], u'#') << "nothing is written past the buffer";
        return TzToUtf8(buffer.data());
    }
    std::string Folder() { return FolderFor(folder / "mod/libTarnZip.so"); }

    ScratchFolder folder;
    ScopedEnvironment env;
};

TEST_F(HostSettingsTest, ProductFolderComesFromTheInstallationSettings)
{
    // The joined name is 120 + 2 + 20 = 142 characters. Cut to 128 it keeps the 120 letters, " v"
    // and six of the nines; the closing separator is added after the cut.
    const std::string longProduct(120, 'P'), longVersion(20, '9');
    const struct {
        const char* pszName;
        std::string ini; // empty: no installation settings file
        std::string folderName;
    } cases[] = {
        {"no file: the application-data folder itself", "", ""},
        {"no sections: the defaults", "[Other]\nx=1\n", "Mesa v6.1/"},
        {"product and version", "[OEM]\nProductName=Acme\n[Install]\nVersion=7.2\n", "Acme v7.2/"},
        {"CompanyID 40 drops the version", "[OEM]\nCompanyID=40\nProductName=Acme\n", "Acme/"},
        {"40 followed by letters is 40", "[OEM]\nCompanyID=40x\nProductName=Acme\n", "Acme/"},
        {"400 is not 40", "[OEM]\nCompanyID=400\nProductName=Acme\n", "Acme v6.1/"},
        {"no digits count as 0", "[OEM]\nCompanyID=abc\n", "Mesa v6.1/"},
        {"cut to 128 characters", "[OEM]\nProductName=" + longProduct + "\n[Install]\nVersion=" + longVersion + "\n",
         (longProduct + " v" + longVersion).substr(0, 128) + "/"},
    };
    for (const auto& c : cases) {
        // The file of the previous case must go, because an empty ini text stands for no file at
        // all. Removing a file that is not there is no error.
        std::filesystem::remove(folder / "mod/Program Settings.ini");
        if (!c.ini.empty())
            WriteIni(c.ini);
        // The / binds tighter than the +, so the folder name is appended to the finished path
        // "<scratch>/cfg/".
        EXPECT_EQ(Folder(), folder / "cfg/" + c.folderName) << c.pszName;
    }
}

TEST_F(HostSettingsTest, ApplicationDataFolderFollowsXdgAndFallsBackToTheModuleFolder)
{
    WriteIni("[OEM]\nProductName=Acme\n[Install]\nVersion=1\n");
    const struct {
        const char* pszName;
        const char* pszXdg; // null: unset
        const char* pszHome;
        std::string expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", "/x/cfg", "/h", "/x/cfg/Acme v1/"},
        {"its trailing separators", "/x/cfg//", "/h", "/x/cfg/Acme v1/"},
        {"a relative one is ignored", "rel/cfg", "/h", "/h/.config/Acme v1/"},
        {"empty", "", "/h", "/h/.config/Acme v1/"},
        {"unset", nullptr, "/h", "/h/.config/Acme v1/"},
        {"neither: the module folder", nullptr, nullptr, folder / "mod/"},
        {"a relative home counts as none", nullptr, "h", folder / "mod/"},
    };
    // Each case sets or clears both variables, so nothing carries over from the case before. An
    // empty string and an unset variable are separate cases with the same result.
    for (const auto& c : cases) {
        if (c.pszXdg)
            env.Set("XDG_CONFIG_HOME", c.pszXdg);
        else
            env.Clear("XDG_CONFIG_HOME");
        if (c.pszHome)
            env.Set("HOME", c.pszHome);
        else
            env.Clear("HOME");
        EXPECT_EQ(Folder(), c.expected) << c.pszName;
    }
}

TEST_F(HostSettingsTest, AFolderTooLongForTheBufferIsRefusedNotCut)
{
    // "<xdg>/Mesa v6.1/" is the XDG path plus 11 characters.
    WriteIni("[Other]\n");
    // 260 - 1 - 11 - 1 = 247 letters; with the leading slash the path has 248 characters. The 11
    // of "/Mesa v6.1/" make 259, and the terminator takes the last place.
    const std::string fits = "/" + std::string(HOST_MODULE_PATH_CHARS - 1 - 11 - 1, 'c');
    env.Set("XDG_CONFIG_HOME", fits);
    EXPECT_EQ(Folder(), fits + "/Mesa v6.1/") << "259 characters fit in 260";
    env.Set("XDG_CONFIG_HOME", fits + "c");
    EXPECT_EQ(Folder(), folder / "mod/") << "260 do not: the module folder";
    env.Set("XDG_CONFIG_HOME", "/" + std::string(400, 'c'));
    EXPECT_EQ(Folder(), folder / "mod/");

    // A module folder that does not fit gives the empty text; a small
    // buffer keeps the module folder that fits it.
    EXPECT_EQ(FolderFor(folder / "mod/libTarnZip.so", (folder / "mod/").size()), "");
    // XDG_CONFIG_HOME still holds 401 characters, so the module folder is used; its 3 characters
    // and the terminator fit in 10.
    EXPECT_EQ(FolderFor("/m/x.so", 10), "/m/");
}

TEST_F(HostSettingsTest, NoBufferNoPathOrNoFolderWritesNothingUseful)
{
    // The leading '#' is a marker: it must survive the calls that pass a size of 0.
    WCHAR sz[8] = {u'#', 0};
    EXPECT_EQ(HostSettingsFolderOf(TZTEXT("/m/x.so"), nullptr, 260), nullptr);
    EXPECT_EQ(HostSettingsFolderOf(TZTEXT("/m/x.so"), sz, 0), nullptr);
    EXPECT_EQ(sz[0], u'#');
    EXPECT_EQ(GetHostSettingsFolder(nullptr, sz, 0), nullptr);
    EXPECT_EQ(sz[0], u'#');
    EXPECT_EQ(FolderFor("libTarnZip.so"), "") << "a path without a folder";
    EXPECT_EQ(FolderFor(""), "");
}

TEST_F(HostSettingsTest, TheModuleHandleNamesTheFolderWhoseSettingsAreRead)
{
    // The library is loaded from mod, so the path behind its handle leads to the ini file written
    // there.
    CopyFileTo(TZ_FIXTURE_LIBRARY, folder / "mod/TarnZip.dll");
    WriteIni("[OEM]\nCompanyID=40\nProductName=Acme\n");
    HMODULE hModule = TzLoadLibrary(folder.Wide("mod/TarnZip.dll").c_str());
    ASSERT_NE(hModule, nullptr);
    WCHAR sz[HOST_MODULE_PATH_CHARS];
    EXPECT_EQ(TzToUtf8(GetHostSettingsFolder(hModule, sz, HOST_MODULE_PATH_CHARS)), folder / "cfg/Acme/");
    TzFreeLibrary(hModule);

    // The null handle is the program: the settings of its folder.
    env.Clear("XDG_CONFIG_HOME");
    env.Clear("HOME");
    // With both variables cleared the result falls back to the module's folder, which for the null
    // handle is the folder of the running test program.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(TzToUtf8(GetHostSettingsFolder(nullptr, sz, HOST_MODULE_PATH_CHARS)), program);
}

TEST_F(HostSettingsTest, ProbesTellFilesFromFolders)
{
    WriteWholeFile(folder / "file", BytesOf("x"));
    const TzString file = folder.Wide("file"), mod = folder.Wide("mod"), missing = folder.Wide("missing");
    const struct {
        const WCHAR* psz;
        BOOL bFile, bFolder;
    } cases[] = {
        {file.c_str(), TRUE, FALSE}, {mod.c_str(), FALSE, TRUE}, {missing.c_str(), FALSE, FALSE},
        {TZTEXT(""), FALSE, FALSE},  {nullptr, FALSE, FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.psz), c.bFile) << (c.psz ? TzToUtf8(c.psz) : "(null)");
        EXPECT_EQ(DirectoryExists(c.psz), c.bFolder) << (c.psz ? TzToUtf8(c.psz) : "(null)");
    }
}

TEST_F(HostSettingsTest, ShellQueriesAreFoundByNameAndFailCleanly)
{
    // Only the address of this variable matters. Getting it back means the name was not found; it
    // is never called as a function.
    int nFallback = 0;
    EXPECT_NE(ResolveShellFunction("SHGetFolderPathW", &nFallback), &nFallback);
    EXPECT_EQ(ResolveShellFunction("SHGetSomethingElse", &nFallback), &nFallback);

    WCHAR sz[261];
    ASSERT_EQ(LateSHGetFolderPathW(nullptr, TZ_CSIDL_LOCAL_APPDATA, nullptr, 0, sz), S_OK);
    EXPECT_EQ(TzToUtf8(sz), folder / "cfg");
    // These 301 characters are too many for the query that fills a fixed buffer. The known-folder
    // query below hands out its own memory and returns the same path whole.
    env.Set("XDG_CONFIG_HOME", "/" + std::string(300, 'c'));
    EXPECT_EQ(LateSHGetFolderPathW(nullptr, TZ_CSIDL_LOCAL_APPDATA, nullptr, 0, sz), E_FAIL)
        << "a folder longer than the query's buffer";
    EXPECT_EQ(LateSHGetFolderPathW(nullptr, 0x0005, nullptr, 0, sz), E_FAIL) << "another folder";

    // Starts as a non-null address, so the null seen after the failed query shows that the
    // function itself cleared it.
    WCHAR* psz = reinterpret_cast<WCHAR*>(&nFallback);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(LateSHGetKnownFolderPath(&other, 0, nullptr, &psz), E_FAIL);
    EXPECT_EQ(psz, nullptr);
    ASSERT_EQ(LateSHGetKnownFolderPath(&TZ_FOLDERID_LOCAL_APPDATA, 0, nullptr, &psz), S_OK);
    EXPECT_EQ(TzToUtf8(psz), "/" + std::string(300, 'c'));
    // The text of a successful query belongs to the caller and is released here.
    TzCoTaskMemFree(psz);
}

} // namespace
