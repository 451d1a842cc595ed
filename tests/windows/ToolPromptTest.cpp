// tarnzip.exe as cmd starts it: a raw command line through CreateProcessW,
// so that its quoting, the patterns it leaves unexpanded and the names the
// tool prints are what an operator at a Windows prompt gets.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    DWORD dwExit = 99;
    std::string out;
    std::string err;
};

std::string Utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::string TextOf(const HostBytes& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class ToolPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tool = ToolPath();
        ASSERT_FALSE(m_tool.empty()) << "TARNZIP_TOOL names tarnzip.exe";
        // Spaces and letters beyond ASCII in the folder too.
        m_folder = MakeHostFolder(L"tarnzip prompt \u00e4\u03a9 ");
        m_output = MakeHostFolder(L"tarnzip prompt output ");
        // A process number comes back in a later run: start empty.
        for (const std::wstring& folder : {m_folder, m_output}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        std::filesystem::remove_all(m_output, ec);
    }

    std::wstring Path(const std::wstring& name) const { return m_folder + L"\\" + name; }

    void Write(const std::wstring& name, const std::string& data, DWORD dwAttributes = 0)
    {
        const std::wstring path = Path(name);
        CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
        ASSERT_TRUE(WriteFileW(path, HostBytes(data.begin(), data.end()))) << Utf8(name);
        if (dwAttributes)
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), dwAttributes));
    }

    // The names in the folder (below it, with backslashes), sorted.
    std::vector<std::wstring> Files(const std::wstring& below = L"") const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE hFind = FindFirstFileW((m_folder + L"\\" + below + L"*").c_str(), &data);
        if (hFind == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(below + name);
        } while (FindNextFileW(hFind, &data));
        FindClose(hFind);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the tool in the folder with the command line "tarnzip.exe" +
    // arguments, exactly as typed.
    ToolRun Run(const std::wstring& arguments)
    {
        ToolRun run;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const std::wstring outPath = m_output + L"\\out", errPath = m_output + L"\\err";
        HANDLE hOut = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        HANDLE hErr = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        HANDLE hIn = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = hIn;
        si.hStdOutput = hOut;
        si.hStdError = hErr;
        PROCESS_INFORMATION pi = {};
        std::wstring commandLine = L"\"" + m_tool + L"\" " + arguments;
        if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, m_folder.c_str(), &si, &pi)) {
            WaitForSingleObject(pi.hProcess, 120000);
            GetExitCodeProcess(pi.hProcess, &run.dwExit);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        CloseHandle(hIn);
        CloseHandle(hOut);
        CloseHandle(hErr);
        run.out = TextOf(ReadFileW(outPath));
        run.err = TextOf(ReadFileW(errPath));
        return run;
    }

    std::wstring m_tool;
    std::wstring m_folder;
    std::wstring m_output;
};

TEST_F(ToolPromptTest, PatternsExpandAsDirListsThem)
{
    Write(L"a b.log", "one");
    Write(L"B.log", "two");
    Write(L"c.LOG", "three");
    Write(L"\u00c4rger.log", "four");
    // Its 8.3 alias ends in .LOG, and the system matches aliases too.
    Write(L"x.logx", "five");
    Write(L"hidden.log", "six", FILE_ATTRIBUTE_HIDDEN);
    Write(L"system.log", "seven", FILE_ATTRIBUTE_SYSTEM);
    Write(L"z.txt", "eight");
    Write(L"sub\\s.log", "nine");

    ToolRun run = Run(L"compress -q *.log");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    for (const wchar_t* pszName : {L"a b.log", L"B.log", L"c.LOG", L"\u00c4rger.log"})
        EXPECT_TRUE(Exists(Path(pszName) + L".tz")) << Utf8(pszName);
    for (const wchar_t* pszName : {L"x.logx", L"hidden.log", L"system.log", L"z.txt", L"sub\\s.log"})
        EXPECT_FALSE(Exists(Path(pszName) + L".tz")) << Utf8(pszName);

    // Sorted by name without regard to case; the folder kept as typed, its
    // quotes around the part with spaces, the pattern outside them.
    run = Run(L"list \"" + m_folder + L"\"\\*.TZ");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    const std::string folder = Utf8(m_folder);
    const size_t a = run.out.find("\"" + folder + "\\a b.log.tz\"");
    const size_t b = run.out.find("\"" + folder + "\\B.log.tz\"");
    const size_t c = run.out.find("\"" + folder + "\\c.LOG.tz\"");
    const size_t umlaut = run.out.find("\"" + folder + "\\\u00c4rger.log.tz\"");
    EXPECT_TRUE(a < b && b < c && c < umlaut && umlaut != std::string::npos) << run.out;

    // Letters beyond ASCII match without regard to case too; ? is one letter.
    run = Run(L"test \u00e4rger.log.?z ?.log.tz");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    EXPECT_EQ(run.out, "\u00c4rger.log.tz: ok\nB.log.tz: ok\nc.LOG.tz: ok\n");
}

TEST_F(ToolPromptTest, QuotedAndUnmatchedPatterns)
{
    Write(L"a b.log", "one");
    Write(L"\u00e9t\u00e9.log", "two");

    // Quoted, a pattern is a name; Windows allows no * in one.
    ToolRun run = Run(L"compress -q \"*.log\"");
    EXPECT_EQ(run.dwExit, 1u);
    EXPECT_NE(run.err.find("tarnzip: *.log: Couldn't open file!"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), (std::vector<std::wstring> {L"a b.log", L"\u00e9t\u00e9.log"}));

    // A pattern that matches nothing fails the run; the rest is done.
    run = Run(L"compress -q *.none \"a b.log\" \u00e9t\u00e9.lo?");
    EXPECT_EQ(run.dwExit, 1u);
    EXPECT_EQ(run.err, "tarnzip: *.none: no file matches\n");
    EXPECT_TRUE(Exists(Path(L"a b.log.tz")));
    EXPECT_TRUE(Exists(Path(L"\u00e9t\u00e9.log.tz")));

    // Where all of them match nothing, there is no standard input to read.
    run = Run(L"expand *.none");
    EXPECT_EQ(run.dwExit, 1u);
    EXPECT_EQ(run.err, "tarnzip: *.none: no file matches\n");
}

TEST_F(ToolPromptTest, NamesAreShownAsCmdTakesThem)
{
    Write(L"a b.log", "one");
    Write(L"\u00fcber.log", "two");
    Write(L"sub dir\\s t.log", "three");
    Write(L"sub dir\\deeper\\d.log", "four");
    std::wstring slashed = m_folder;
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    const std::string folder = Utf8(m_folder);
    const std::string forward = Utf8(slashed);

    const struct {
        std::wstring arguments;
        std::vector<std::string> lines;
    } cases[] = {
        {L"compress \"a b.log\"", {"compressed \"a b.log\" -> \"a b.log.tz\" (3 -> "}},
        {L"compress \u00fcber.log -o \"" + m_folder + L"\\\u00fcber out.tz\"",
         {"compressed \u00fcber.log -> \"" + folder + "\\\u00fcber out.tz\" (3 -> "}},
        {L"compress -r \"" + slashed + L"/sub dir\"",
         {"compressed \"" + forward + "/sub dir/deeper/d.log\" -> \"" + forward + "/sub dir/deeper/d.log.tz\"",
          "compressed \"" + forward + "/sub dir/s t.log\" -> \"" + forward + "/sub dir/s t.log.tz\""}},
        {L"expand -f -r \"sub dir\"",
         {"expanded \"sub dir\\deeper\\d.log.tz\" -> \"sub dir\\deeper\\d.log\"",
          "expanded \"sub dir\\s t.log.tz\" -> \"sub dir\\s t.log\""}},
        {L"list \"a b.log.tz\"", {"lzw ", " \"a b.log.tz\""}},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.dwExit, 0u) << Utf8(c.arguments) << "\n" << run.err;
        EXPECT_EQ(run.out.find("\\\\"), std::string::npos) << run.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.out.find(line), std::string::npos) << Utf8(c.arguments) << "\n" << run.out;
    }
}

TEST_F(ToolPromptTest, ConsoleEventsRemoveTheTemporaryFile)
{
    // Several blocks of data, so that the event comes between writes.
    std::string data;
    for (unsigned n = 0; data.size() < (3u << 20); ++n)
        data += std::to_string(n * 2654435761u) + " ";
    const std::wstring source = L"gro\u00dfe Datei \u00fc.bin";
    Write(source, data);

    const struct {
        const wchar_t* pszEvent;
        DWORD dwExit;
    } cases[] = {
        {L"ctrl-c@write:3", 130},
        {L"ctrl-break@write:2", 143},
        {L"close@write:4", 143},
        // Written whole and flushed, not yet under its name.
        {L"ctrl-c@flush:1", 130},
    };
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"TARNZIP_TEST_CONSOLE_EVENT", c.pszEvent);
        const ToolRun run = Run(L"compress \"" + source + L"\"");
        SetEnvironmentVariableW(L"TARNZIP_TEST_CONSOLE_EVENT", nullptr);
        EXPECT_EQ(run.dwExit, c.dwExit) << Utf8(c.pszEvent) << "\n" << run.err;
        EXPECT_EQ(Files(), std::vector<std::wstring> {source}) << Utf8(c.pszEvent);
    }
    // Without the event the same command line completes.
    const ToolRun run = Run(L"compress -q \"" + source + L"\"");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    EXPECT_EQ(Files(), (std::vector<std::wstring> {source, source + L".tz"}));
}

// A container written to standard output waits in a spool file in %TEMP%:
// a console event while it is written or read back leaves none there.
TEST_F(ToolPromptTest, ConsoleEventsLeaveNoSpoolFile)
{
    std::string data;
    for (unsigned n = 0; data.size() < (300u << 10); ++n)
        data += std::to_string(n * 2654435761u) + " ";
    Write(L"big.bin", data);
    const std::wstring spool = MakeHostFolder(L"tarnzip prompt spool ");
    std::filesystem::remove_all(spool);
    std::filesystem::create_directories(spool);
    WCHAR szTmp[1024] = {};
    const DWORD nTmp = GetEnvironmentVariableW(L"TMP", szTmp, 1024);
    SetEnvironmentVariableW(L"TMP", spool.c_str());
    // While the spool is written (its header, then its payload), and at each
    // read: of the source first, then of the spool as it is copied onto
    // standard output, until a run has no read left to stop at.
    auto stopped = [&](const std::wstring& event) {
        SetEnvironmentVariableW(L"TARNZIP_TEST_CONSOLE_EVENT", event.c_str());
        const ToolRun run = Run(L"compress -c big.bin");
        SetEnvironmentVariableW(L"TARNZIP_TEST_CONSOLE_EVENT", nullptr);
        EXPECT_TRUE(std::filesystem::is_empty(spool)) << Utf8(event) << ": a spool file is left";
        return run;
    };
    for (const wchar_t* pszEvent : {L"ctrl-c@write:1", L"ctrl-break@write:2"})
        EXPECT_GE(stopped(pszEvent).dwExit, 130u) << Utf8(pszEvent);
    bool bReadBack = false;
    for (int n = 1; n <= 100; ++n) {
        const ToolRun run = stopped(L"ctrl-c@read:" + std::to_wstring(n));
        if (run.dwExit == 0)
            break;
        EXPECT_EQ(run.dwExit, 130u) << "read " << n << "\n" << run.err;
        bReadBack = bReadBack || !run.out.empty();
    }
    EXPECT_TRUE(bReadBack) << "no event came while the spool was copied out";
    const ToolRun run = Run(L"compress -c big.bin");
    SetEnvironmentVariableW(L"TMP", nTmp ? szTmp : nullptr);
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(spool));
    std::filesystem::remove_all(spool);
}

TEST_F(ToolPromptTest, HelpOfACommandIsItsFullHelp)
{
    for (const wchar_t* pszCommand : {L"compress", L"list", L"history compress"}) {
        const ToolRun help = Run(std::wstring(L"help ") + pszCommand);
        const ToolRun own = Run(std::wstring(pszCommand) + L" --help");
        EXPECT_EQ(help.dwExit, 0u) << Utf8(pszCommand);
        EXPECT_EQ(help.out, own.out) << Utf8(pszCommand);
        EXPECT_NE(help.out.find("usage: tarnzip " + Utf8(pszCommand)), std::string::npos) << help.out;
    }
}

} // namespace
