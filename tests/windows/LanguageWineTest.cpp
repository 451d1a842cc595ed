// The plug-in's language selection under the Windows loader: a copy of
// TarnZip.dll in a module folder of its own, with an installation settings
// file that names a product of this test, so the user settings file lies in
// a folder of its own below the local application-data folder; language
// libraries in culture folders; host programs by other names and by
// "Mesa Manager.exe", and a Kestrel.dll of ours beside the manager.
#include "PluginHost.h"

#include "locale/CultureTable.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

typedef std::vector<std::string> Libraries;
typedef std::map<std::wstring, std::wstring> EnvironmentChanges;
// Narrow text, because it is compared with the UTF-8 lines the host program prints.
const std::string MUI = "TarnZip-DLL-mui.dll";

// One UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for its two
// units), so the buffer always suffices. Empty text makes the conversion return 0 and gives an
// empty string.
std::string Utf8(const std::wstring& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], (int)out.size(), nullptr,
                                      nullptr);
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

// Changes ASCII letters only and leaves the bytes of other characters alone, so the length stays
// the same. Run relies on that when it finds a prefix in the lowered path and cuts it from the
// original.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// A file that can't be opened reads as empty text. KestrelCalls depends on this: no log file means
// no calls.
std::string ReadText(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. Binary mode keeps the \r\n of the settings texts as written, and the
// stream is closed by the end of the statement, before a host can read the file.
void WriteText(const std::wstring& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

// Replaces an existing target. The ASSERT leaves only this function: the test is marked as failed,
// but its caller goes on.
void Copy(const std::wstring& from, const std::wstring& to)
{
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << Utf8(from) << " -> " << Utf8(to);
}

// What Run read from one host process. The exit status stays at -1 when the process could not be
// started, which the tests' check for 0 then catches. The steps are keyed by the host's own words,
// such as "loaded" or "culture de-DE".
struct HostRun {
    DWORD nExit = (DWORD)-1;
    std::string exportAddress;
    // The language libraries loaded after each step, below the module folder.
    std::map<std::string, Libraries> steps;
};

// A test lays out libraries, settings and host programs with Put, UserSettings and Host, then
// calls Run, which starts a separate process and returns what it printed. The layout must be
// complete before Run, since the plug-in makes its first choice while it is being loaded.
class LanguageWineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring prefix = L"tarnzip-language-";
        m_folder = MakeHostFolder(prefix.c_str());
        // The last occurrence is taken, so the prefix turning up higher in the path does no harm.
        const std::wstring tag = m_folder.substr(m_folder.rfind(prefix) + prefix.size());
        wchar_t sz[MAX_PATH];
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, sz), S_OK);
        // "Program Settings.ini" beside the module names the product, and so
        // the user settings folder. The tag is this run's alone from now on;
        // a killed run may have left settings under it.
        m_product = L"TarnZip Language Test " + tag;
        // The " v1" goes with Version=1 in the settings file written below. If only one of them
        // changed, UserSettings would write where the plug-in doesn't look.
        m_userFolder = std::wstring(sz) + L"\\" + m_product + L" v1";
        std::error_code ec;
        std::filesystem::remove_all(m_userFolder, ec);
        Copy(PluginDllPath(), Path(L"mod\\TarnZip.dll"));
        WriteText(Path(L"mod\\Program Settings.ini"),
                  "[OEM]\r\nProductName=" + Utf8(m_product) + "\r\n[Install]\r\nVersion=1\r\n");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        // This folder lies outside m_folder and needs a removal of its own.
        std::filesystem::remove_all(m_userFolder, ec);
    }

    std::wstring Path(const std::wstring& name) const { return m_folder + L"\\" + name; }
    // "de\\": a language library in the culture folder de; "": one in the
    // module folder itself.
    void Put(const std::wstring& where)
    {
        // The folder part is joined as it stands, so it has to end in a backslash: L"de\\" gives
        // mod\de\TarnZip-DLL-mui.dll.
        Copy(FullPathFromEnvironment(L"TARNZIP_MUI_FIXTURE"), Path(L"mod\\" + where + L"TarnZip-DLL-mui.dll"));
    }
    void UserSettings(const std::string& text) { WriteText(m_userFolder + L"\\Program Settings.ini", text); }
    // The host program under a name of our choosing, with Kestrel.dll beside it.
    std::wstring Host(const std::wstring& name, bool bWithKestrel = true)
    {
        // The name matters: the plug-in treats a host called "Mesa Manager.exe" differently from
        // the others.
        Copy(FullPathFromEnvironment(L"TARNZIP_LANGUAGE_HOST"), Path(name));
        if (bWithKestrel)
            Copy(FullPathFromEnvironment(L"TARNZIP_KESTREL"),
                 (std::filesystem::path(Path(name)).parent_path() / L"Kestrel.dll").wstring());
        return Path(name);
    }
    std::vector<std::string> KestrelCalls() const
    {
        // Kestrel.dll appends to this log, so it grows over several runs. A test that runs the
        // host twice deletes it in between to see the second run alone.
        std::vector<std::string> lines;
        std::istringstream in(ReadText(Path(L"kestrel.log")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // currentFolder: the host's working folder; empty for this program's.
    HostRun Run(const std::wstring& host, const std::vector<std::wstring>& cultures,
                const EnvironmentChanges& changes = {}, const std::wstring& currentFolder = L"")
    {
        // The log's path is set for every run; a caller's change of the same name would win.
        EnvironmentChanges values = {{L"KESTREL_LOG", Path(L"kestrel.log")}};
        for (const auto& [name, value] : changes)
            values[name] = value;
        std::wstring block;
        wchar_t* pszEnvironment = GetEnvironmentStringsW();
        // The environment block is a row of zero-terminated strings ended by an empty one. The
        // search for "=" starts at the second character because Windows keeps entries such as
        // "=C:=C:\dir", whose name itself begins with "=".
        for (const wchar_t* p = pszEnvironment; *p; p += wcslen(p) + 1) {
            const std::wstring entry = p, name = entry.substr(0, entry.find(L'=', 1));
            // Drops what is replaced below, and also every inherited KESTREL_ variable, so a
            // KESTREL_CULTURE set outside can't make Kestrel call back in a test that expects
            // silence.
            if (!values.count(name) && name.compare(0, 8, L"KESTREL_") != 0)
                block += entry + L'\0';
        }
        FreeEnvironmentStringsW(pszEnvironment);
        for (const auto& [name, value] : values)
            block += name + L"=" + value + L'\0';
        // The second zero in a row ends the block.
        block += L'\0';

        // The program's own path comes first because the host's runtime takes the first word as
        // argv[0]; the host expects the DLL in argv[1] and the cultures after it.
        std::wstring commandLine = L"\"" + host + L"\" \"" + Path(L"mod\\TarnZip.dll") + L"\"";
        for (const std::wstring& culture : cultures)
            commandLine += L" \"" + culture + L"\"";

        // The child can write to this file only if the handle is inheritable and CreateProcessW is
        // told to inherit, which is its TRUE argument below. CREATE_ALWAYS empties the output of
        // an earlier run.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const std::wstring output = Path(L"host.out");
        HANDLE hOutput = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                     nullptr);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = hOutput;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION process = {};
        HostRun run;
        // CREATE_UNICODE_ENVIRONMENT is needed because the block holds wide characters; without it
        // the block would be read as ANSI text.
        const BOOL bStarted =
            CreateProcessW(host.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, &block[0],
                           currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &process);
        CloseHandle(hOutput);
        EXPECT_TRUE(bStarted) << Utf8(host) << ": " << GetLastError();
        if (!bStarted)
            return run;
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.nExit);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);

        std::istringstream in(ReadText(output));
        // Compared in lower case, because the module list may spell the path with other capitals
        // than this test does.
        const std::string prefix = Lower(Utf8(Path(L"mod\\")));
        std::string step;
        for (std::string line; std::getline(in, line);) {
            // The host prints through a text-mode stream, which ends its lines with \r\n.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.compare(0, 7, "export ") == 0) {
                run.exportAddress = line.substr(7);
            } else if (line.compare(0, 5, "step ") == 0) {
                step = line.substr(5);
                // Makes the entry even when no library follows, so a step with nothing loaded has
                // an empty list.
                run.steps[step];
            } else if (line.compare(0, 4, "mui ") == 0) {
                std::string path = line.substr(4);
                // Below the module folder only the rest of the path is kept, such as
                // de\TarnZip-DLL-mui.dll. A library from elsewhere keeps its full path and so
                // can't pass for an expected one.
                if (Lower(path).compare(0, prefix.size(), prefix) == 0)
                    path.erase(0, prefix.size());
                run.steps[step].push_back(path);
            } else {
                // The host's "error" line after a failed load ends up here and shows its number.
                ADD_FAILURE() << "host: " << line;
            }
        }
        return run;
    }

    std::wstring m_folder, m_product, m_userFolder;
};

// There is no de-AT folder, so the choice falls back to de, and that comes before the library in
// the module folder itself.
TEST_F(LanguageWineTest, TheUserSettingsFileChoosesAtLoadAndUnloadReleases)
{
    Put(L"de\\");
    Put(L"");
    UserSettings("[Language]\r\nCultureName=de-AT\r\n");
    HostRun run = Run(Host(L"bin\\Mesa Monitor.exe"), {});
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_EQ(run.steps["loaded"], Libraries({"de\\" + MUI}));
    EXPECT_EQ(run.steps["unloaded"], Libraries());
    EXPECT_TRUE(KestrelCalls().empty()) << "only the manager program hands the export over";
}

TEST_F(LanguageWineTest, WithoutASettingTheUsersLocaleDecides)
{
    // The result depends on who runs the test. en-US needs no library, so even the one in the
    // module folder stays unloaded; a locale without a name in the table gets that one; any other
    // gets the folder made for it here.
    const std::string culture = Utf8(CultureNameFromLcid(GetUserDefaultLCID()));
    Put(L"");
    Libraries expected = {MUI};
    if (culture == "en-US") {
        expected = {};
    } else if (!culture.empty()) {
        Put(std::wstring(culture.begin(), culture.end()) + L"\\");
        expected = {culture + "\\" + MUI};
    }
    HostRun run = Run(Host(L"host.exe", false), {});
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_EQ(run.steps["loaded"], expected) << "the user's locale is " << culture;
}

TEST_F(LanguageWineTest, TheExportSwitchesLibrariesAndRefusesPathsAsCultures)
{
    Put(L"sr\\");
    Put(L"");
    Put(L"de\\");
    std::filesystem::create_directories(Path(L"mod\\de-DE"));
    // A sibling of the module folder: mod\..\evil would lead straight to this library if the
    // culture were joined to the path unchecked.
    Copy(FullPathFromEnvironment(L"TARNZIP_MUI_FIXTURE"), Path(L"evil\\" + std::wstring(MUI.begin(), MUI.end())));
    UserSettings("[Language]\r\nCultureName=EN-US\r\n");
    // One process takes all the cultures in turn, so each result also shows that the library of
    // the step before was released. Reordering them changes what the steps prove.
    HostRun run = Run(Host(L"host.exe", false), {L"sr-SP-Latn", L"EN-us", L"-", L"..\\evil", L"de-DE"});
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_EQ(run.steps["loaded"], Libraries());
    EXPECT_EQ(run.steps["culture sr-SP-Latn"], Libraries({"sr\\" + MUI}));
    EXPECT_EQ(run.steps["culture EN-us"], Libraries());
    EXPECT_EQ(run.steps["culture -"], Libraries({MUI}));
    EXPECT_EQ(run.steps["culture ..\\evil"], Libraries({MUI})) << "never the library of another folder";
    EXPECT_EQ(run.steps["culture de-DE"], Libraries()) << "de-DE exists without the library: de is not tried";
    EXPECT_EQ(run.steps["unloaded"], Libraries());
}

TEST_F(LanguageWineTest, TheManagerProgramHandsTheExportToKestrel)
{
    Put(L"de\\");
    UserSettings("[Language]\r\nCultureName=de-DE\r\n");
    const std::wstring manager = Host(L"bin\\Mesa Manager.exe");
    HostRun run = Run(manager, {});
    ASSERT_EQ(run.nExit, 0u);
    // An empty address would turn the expected lines below into bare "set " and "remove ", and the
    // mismatch would not say why.
    ASSERT_FALSE(run.exportAddress.empty());
    EXPECT_EQ(run.steps["loaded"], Libraries()) << "the manager program chooses nothing itself";
    // One registration while loading and one removal while unloading, both with the very address
    // the host found for the export.
    EXPECT_EQ(KestrelCalls(), Libraries({"set " + run.exportAddress, "remove " + run.exportAddress}));

    DeleteFileW(Path(L"kestrel.log").c_str());
    run = Run(manager, {}, {{L"KESTREL_CULTURE", L"de-CH"}});
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_EQ(run.steps["loaded"], Libraries({"de\\" + MUI})) << "Kestrel called back with its culture";
    EXPECT_EQ(run.steps["unloaded"], Libraries());
    EXPECT_EQ(KestrelCalls().size(), 2u);
}

// The library in the module folder stays unloaded at first, though it is there, because this host
// name makes the plug-in leave the choice to others. The later call for de-DE finds neither de-DE
// nor de and takes it.
TEST_F(LanguageWineTest, TheManagerProgramWorksWithoutKestrel)
{
    Put(L"");
    HostRun run = Run(Host(L"bin\\Mesa Manager.exe", false), {L"de-DE"});
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_EQ(run.steps["loaded"], Libraries());
    EXPECT_EQ(run.steps["culture de-DE"], Libraries({MUI})) << "the host may still call the export itself";
    EXPECT_EQ(run.steps["unloaded"], Libraries());
}

TEST_F(LanguageWineTest, KestrelIsLoadedOnlyFromTheProgramsFolder)
{
    // A Kestrel.dll in the host's working folder, or in a folder on the
    // PATH, is anybody's: it is never loaded. The one beside the program is.
    const std::wstring manager = Host(L"bin\\Mesa Manager.exe", false);
    Copy(FullPathFromEnvironment(L"TARNZIP_KESTREL"), Path(L"cwd\\Kestrel.dll"));
    Copy(FullPathFromEnvironment(L"TARNZIP_KESTREL"), Path(L"onpath\\Kestrel.dll"));
    wchar_t szPath[32767];
    const DWORD nPath = GetEnvironmentVariableW(L"PATH", szPath, 32767);
    // A length of 0 means that PATH is unset or empty, and one of 32767 or more that it didn't
    // fit; the test's folder then stands alone, without a stray semicolon.
    const std::wstring path = Path(L"onpath") + (nPath > 0 && nPath < 32767 ? L";" + std::wstring(szPath) : L"");
    HostRun run = Run(manager, {}, {{L"PATH", path}}, Path(L"cwd"));
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_TRUE(KestrelCalls().empty()) << "loaded from " << Utf8(Path(L"cwd")) << " or the PATH";

    DeleteFileW(Path(L"kestrel.log").c_str());
    Copy(FullPathFromEnvironment(L"TARNZIP_KESTREL"), Path(L"bin\\Kestrel.dll"));
    // PATH and working folder are the same as in the first run, so the copy beside the program is
    // the only difference. The calls logged now show that the earlier silence came from where the
    // copies lay and not from a library that doesn't log.
    run = Run(manager, {}, {{L"PATH", path}}, Path(L"cwd"));
    ASSERT_EQ(run.nExit, 0u);
    EXPECT_EQ(KestrelCalls(), Libraries({"set " + run.exportAddress, "remove " + run.exportAddress}));
}

} // namespace
