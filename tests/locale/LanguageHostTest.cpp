// The language selection as a host process sees it: the plug-in loaded from
// a module folder of its own, the culture picked at load, the export
// switching it, the manager program handing the export to the host's
// language library, and everything released at unload.
#include "LocaleTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace {

typedef std::map<std::string, std::string> EnvironmentChanges;

// The exit code stays -1 when the host could not be started or waited for. Looking up a step that
// was not printed yields an empty list, just like a step without libraries, so an empty list alone
// does not prove that the step ran.
struct HostRun {
    int nExit = -1;
    std::string exportAddress;
    // The language libraries loaded after each step, below the module folder.
    std::map<std::string, std::vector<std::string>> steps;
};

class LanguageHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CopyFileTo(TZ_PLUGIN_LIBRARY, folder / "mod/libTarnZip.so");
        MakeFolder(folder / "cfg");
    }

    // "de/": a language library in the culture folder de; "": one in the
    // module folder itself.
    void Put(const std::string& where)
    {
        CopyFileTo(TZ_FIXTURE_LIBRARY, folder / ("mod/" + where + "libTarnZip.so-mui.dll"));
    }
    void Settings(const std::string& text) { WriteWholeFile(folder / "cfg/Program Settings.ini", BytesOf(text)); }

    HostRun RunHost(const std::string& host, const std::vector<std::string>& cultures,
                    const EnvironmentChanges& changes = {})
    {
        // Defaults that the caller's changes may override by name. The value "(unset)" removes a
        // variable: the inherited entry is dropped because its name is in this map, and no new
        // entry is added.
        EnvironmentChanges values = {{"XDG_CONFIG_HOME", folder / "cfg"},
                                     {"HOME", folder / "home"},
                                     {"LD_LIBRARY_PATH", TZ_KESTREL_FOLDER},
                                     {"KESTREL_LOG", folder / "kestrel.log"}};
        for (const auto& [name, value] : changes)
            values[name] = value;
        std::vector<std::string> environment;
        for (char** pp = environ; *pp; ++pp) {
            const std::string entry = *pp, name = entry.substr(0, entry.find('='));
            // Inherited locale and KESTREL_ variables are dropped so that the developer's own
            // session cannot sway the result. Names in the map are skipped too, since they are
            // added below and would otherwise appear twice.
            if (name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANG" && !values.count(name) &&
                name.compare(0, 8, "KESTREL_") != 0)
                environment.push_back(entry);
        }
        for (const auto& [name, value] : values)
            if (value != "(unset)")
                environment.push_back(name + "=" + value);

        std::vector<std::string> args = {host, m_library};
        args.insert(args.end(), cultures.begin(), cultures.end());
        // These arrays point into the strings of args and environment, so neither vector may
        // change until posix_spawn has returned. Both arrays must end in a null pointer.
        std::vector<char*> argv, envp;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const std::string output = folder / "host.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the order they were added: output is opened on descriptor 1 first,
        // then copied to 2. Error messages thus land in the same file and are reported below as
        // unexpected lines.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid;
        HostRun run;
        // The error number is the return value, and pid is only set when it is 0.
        const int nError = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(nError, 0) << host;
        int nStatus = 0;
        if (nError != 0 || waitpid(pid, &nStatus, 0) != pid)
            return run;
        // A host killed by a signal gives 128 plus its number, for example 139 for signal 11, so
        // it cannot pass for a clean exit.
        run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);

        std::istringstream in(ReadText(output));
        std::string step;
        const std::string prefix = folder / "mod/";
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 7, "export ") == 0) {
                run.exportAddress = line.substr(7);
            } else if (line.compare(0, 5, "step ") == 0) {
                step = line.substr(5);
                // Creates the entry even if no "mui" line follows, so the step is recorded with an
                // empty list.
                run.steps[step];
            } else if (line.compare(0, 4, "mui ") == 0) {
                std::string path = line.substr(4);
                // Only paths below mod are shortened. A library taken from another folder keeps
                // its full path and so cannot equal an expected name.
                if (path.compare(0, prefix.size(), prefix) == 0)
                    path.erase(0, prefix.size());
                run.steps[step].push_back(path);
            } else {
                ADD_FAILURE() << "host: " << line;
            }
        }
        return run;
    }
    HostRun Run(const std::vector<std::string>& cultures, const EnvironmentChanges& changes = {})
    {
        return RunHost(TZ_LOCALE_HOST, cultures, changes);
    }

    std::vector<std::string> KestrelCalls()
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(folder / "kestrel.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Must stay ahead of m_library, whose initial value is built from it; members are constructed
    // in the order they are declared.
    ScratchFolder folder;
    // The plug-in as the host names it to the loader.
    std::string m_library = folder / "mod/libTarnZip.so";
};

typedef std::vector<std::string> Libraries;
const std::string MUI = "libTarnZip.so-mui.dll";

TEST_F(LanguageHostTest, TheSettingsFileChoosesAtLoadAndUnloadReleases)
{
    Put("de/");
    Put("");
    Settings("[Language]\nCultureName=de-AT\n");
    // The setting de-AT has no folder of its own, so the search goes on to de. The French LANG
    // shows that the settings file wins over the locale.
    HostRun run = Run({}, {{"LANG", "fr_FR.UTF-8"}});
    ASSERT_EQ(run.nExit, 0);
    EXPECT_EQ(run.steps["loaded"], Libraries({"de/" + MUI}));
    EXPECT_EQ(run.steps["unloaded"], Libraries());
    EXPECT_TRUE(KestrelCalls().empty()) << "not the manager program";
}

TEST_F(LanguageHostTest, WithoutASettingTheUsersLocaleDecides)
{
    Put("de-DE/");
    Put("");
    // An empty culture name counts as no setting, which leaves the choice to the variables: LC_ALL
    // beats LANG, and so does LC_MESSAGES.
    Settings("[Language]\nCultureName=\n");
    const struct {
        EnvironmentChanges env;
        Libraries loaded;
    } cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, {"de-DE/" + MUI}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, {}}, // en-US: the module's own resources
        {{{"LANG", "sr_RS.UTF-8"}}, {MUI}},               // not in the table: the empty culture
        {{{"LC_MESSAGES", "de_DE"}, {"LANG", "it_IT"}}, {"de-DE/" + MUI}},
    };
    for (const auto& c : cases) {
        HostRun run = Run({}, c.env);
        ASSERT_EQ(run.nExit, 0);
        EXPECT_EQ(run.steps["loaded"], c.loaded) << c.env.begin()->second;
    }
}

TEST_F(LanguageHostTest, TheExportSwitchesTheLibraryAndRefusesPathsAsCultures)
{
    Put("sr/");
    Put("");
    MakeFolder(folder / "evil");
    // This copy sits where "../evil" would lead from mod, so a culture used as a plain path would
    // find it.
    CopyFileTo(TZ_FIXTURE_LIBRARY, folder / ("evil/" + MUI));
    // The order matters: English has to release the sr library, the null culture then loads the
    // one in mod, and the last step has to replace that one.
    HostRun run = Run({"sr-SP-Latn", "EN-us", "-", "../evil", "sr"}, {{"LANG", "C"}});
    ASSERT_EQ(run.nExit, 0);
    EXPECT_EQ(run.steps["loaded"], Libraries()) << "the C locale is en-US";
    EXPECT_EQ(run.steps["culture sr-SP-Latn"], Libraries({"sr/" + MUI}));
    EXPECT_EQ(run.steps["culture EN-us"], Libraries());
    EXPECT_EQ(run.steps["culture -"], Libraries({MUI})) << "a null culture is the empty one";
    EXPECT_EQ(run.steps["culture ../evil"], Libraries({MUI})) << "never the library of another folder";
    EXPECT_EQ(run.steps["culture sr"], Libraries({"sr/" + MUI})) << "the module folder's library was released";
    EXPECT_EQ(run.steps["unloaded"], Libraries());
}

TEST_F(LanguageHostTest, TheManagerProgramLeavesTheChoiceToTheHostsLanguageLibrary)
{
    Put("de/");
    Settings("[Language]\nCultureName=de-DE\n");
    CopyFileTo(TZ_LOCALE_HOST, folder / "bin/Mesa Manager.exe");
    // The setting, the locale and the de folder all point to German, so an empty list can only
    // mean that the plug-in skipped its own choice.
    HostRun run = RunHost(folder / "bin/Mesa Manager.exe", {}, {{"LANG", "de_DE.UTF-8"}});
    ASSERT_EQ(run.nExit, 0);
    ASSERT_FALSE(run.exportAddress.empty());
    EXPECT_EQ(run.steps["loaded"], Libraries()) << "the manager program chooses nothing itself";
    EXPECT_EQ(KestrelCalls(), Libraries({"set " + run.exportAddress, "remove " + run.exportAddress}));

    // The host's library calls back with its culture.
    std::filesystem::remove(folder / "kestrel.log");
    run = RunHost(folder / "bin/Mesa Manager.exe", {}, {{"KESTREL_CULTURE", "de-CH"}});
    ASSERT_EQ(run.nExit, 0);
    EXPECT_EQ(run.steps["loaded"], Libraries({"de/" + MUI}));
    EXPECT_EQ(run.steps["unloaded"], Libraries());
    EXPECT_EQ(KestrelCalls().size(), 2u);
}

TEST_F(LanguageHostTest, TheManagerNameCountsAnywhereInThePathAndOnlyInItsOwnCase)
{
    Put("de/");
    Settings("[Language]\nCultureName=de-DE\n");
    CopyFileTo(TZ_LOCALE_HOST, folder / "Mesa Manager.exe/host");
    CopyFileTo(TZ_LOCALE_HOST, folder / "bin/mesa manager.exe");
    HostRun run = RunHost(folder / "Mesa Manager.exe/host", {});
    EXPECT_EQ(run.steps["loaded"], Libraries()) << "a folder of that name counts";
    // One "set" at load and one "remove" at unload.
    EXPECT_EQ(KestrelCalls().size(), 2u);

    std::filesystem::remove(folder / "kestrel.log");
    run = RunHost(folder / "bin/mesa manager.exe", {});
    EXPECT_EQ(run.steps["loaded"], Libraries({"de/" + MUI})) << "other letter case: an ordinary host";
    EXPECT_TRUE(KestrelCalls().empty());
}

TEST_F(LanguageHostTest, TheManagerProgramWorksWithoutTheHostsLanguageLibrary)
{
    Put("");
    CopyFileTo(TZ_LOCALE_HOST, folder / "bin/Mesa Manager.exe");
    HostRun run = RunHost(folder / "bin/Mesa Manager.exe", {"de-DE"}, {{"LD_LIBRARY_PATH", "(unset)"}});
    ASSERT_EQ(run.nExit, 0);
    EXPECT_EQ(run.steps["loaded"], Libraries());
    EXPECT_EQ(run.steps["culture de-DE"], Libraries({MUI})) << "the host may still call the export itself";
    EXPECT_EQ(run.steps["unloaded"], Libraries());
}

TEST_F(LanguageHostTest, LibraryPathsComeFromWhereTheModuleWasLoaded)
{
    // Loaded by a relative path, then the host changes its folder: the
    // language libraries are still the ones beside the module, never those
    // below the new working folder.
    Put("de-DE/");
    Put("");
    for (const char* where : {"de-DE/", ""})
        CopyFileTo(TZ_FIXTURE_LIBRARY, folder / ("elsewhere/" + std::string(where) + MUI));
    m_library = "./libTarnZip.so";
    // The host starts in mod, where "./libTarnZip.so" resolves, and only then moves to elsewhere.
    // That folder holds copies under the same names, which would show up with their full paths.
    HostRun run = Run({"cd:" + (folder / "elsewhere"), "de-DE", "-"},
                      {{"LANG", "C"}, {"LOCALE_HOST_START_IN", folder / "mod"}});
    ASSERT_EQ(run.nExit, 0);
    EXPECT_EQ(run.steps["culture de-DE"], Libraries({"de-DE/" + MUI}));
    EXPECT_EQ(run.steps["culture -"], Libraries({MUI}));
}

TEST_F(LanguageHostTest, TheModuleStartsWhateverTheLinkOrder)
{
    // Linked with its start first, the start runs before the other objects
    // of the module are constructed; it must still find the application
    // object, give it the module's handle and run InitInstance.
    CopyFileTo(TZ_PLUGIN_ENTRY_FIRST, folder / "mod/libTarnZip.so");
    Put("de-DE/");
    // No settings file is written here, so the locale alone leads to de-DE.
    HostRun run = Run({}, {{"LANG", "de_DE.UTF-8"}});
    ASSERT_EQ(run.nExit, 0);
    EXPECT_EQ(run.steps["loaded"], Libraries({"de-DE/" + MUI})) << "looked for beside the module";
    EXPECT_EQ(run.steps["unloaded"], Libraries());
}

} // namespace
