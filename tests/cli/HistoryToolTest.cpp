// tarnzip history status and verify, run as a monitoring script runs them:
// exit statuses, JSON on a pipe, no colour on a pipe.
#include "history/ArchiveBesideCases.h"
#include "history/HistoryFixtures.h"
#include "HistoryStatusGolden.h"
#include "history/HistoryFolderFixture.h"

#include <nlohmann/json.hpp>

#include <tarnzip/tarnzip.h>

#include <sys/wait.h>

namespace {

// nExit stays -1 if popen fails or the process did not end by an exit, so a test that expects 0, 1
// or 2 cannot pass by accident. out also holds the error stream when the caller passes " 2>&1".
struct ToolRun {
    int nExit = -1;
    std::string out;
};

// The command goes through the shell: environment assignments in front, the redirection at the
// end, so args has to bring its own quotes. Errors are dropped by default, which keeps them out of
// the text that the tests parse.
ToolRun RunTool(const std::string& args, const char* pszErrors = " 2>/dev/null", const std::string& environment = "")
{
    ToolRun run;
    FILE* pPipe = popen((environment + " " + TZ_TOOL + " " + args + pszErrors).c_str(), "r");
    if (!pPipe)
        return run;
    char buffer[4096];
    size_t n;
    // Reads until the tool closes its end. Closing the pipe earlier could make a write in the tool
    // fail and so change the exit status under test.
    while ((n = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0)
        run.out.append(buffer, n);
    const int nStatus = pclose(pPipe);
    // pclose gives a wait status, in which the exit status is only one part; WEXITSTATUS means
    // something only after WIFEXITED has said yes.
    run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return run;
}

// Today's file, plain days, an archive beside its history file, and a gap,
// dated back from the real today; a name with bytes JSON has to escape.
struct ToolFolder {
    ScratchFolder folder;
    std::string name(int nBack, const char* pszExt) const
    {
        return HistoryName(0x0A, DaysBefore(TodayNoon(), nBack), pszExt);
    }
    // The archive is encoded from the same bytes that the history file gets, so a day written both
    // ways has an archive that matches its history file.
    void Write(int nBack, bool bPlain, bool bArchive) const
    {
        const Bytes data = HistoryContent(name(nBack, ".hst"));
        if (bPlain)
            WriteWholeFile(folder / name(nBack, ".hst"), data);
        if (bArchive)
            WriteWholeFile(folder / name(nBack, ".hsz"), tarnzip::encode(data, tarnzip::Codec::lzw));
    }
    // Thirteen days: 12 to 6 back are archives but for the gap at 9, 5 is there both ways, 4 to 0
    // are plain. The status lists the oldest first, so a day stands at index 12 - nBack: the gap
    // at 3, the double day at 7, today at 12. The archives come to seven, six alone and one beside
    // its history file.
    ToolFolder()
    {
        for (int nBack = 12; nBack >= 6; --nBack)
            Write(nBack, false, nBack != 9);
        Write(5, true, true);
        for (int nBack = 4; nBack >= 0; --nBack)
            Write(nBack, true, false);
        WriteWholeFile(folder / "0A15\x01\"31.hst", BytesOf("odd"));
        // The literal is split because a hex escape takes in every hex digit after it: written in
        // one piece, \xe9301 would be a single escape.
        WriteWholeFile(folder /
                           "0A15\xe9"
                           "301.hst",
                       BytesOf("not UTF-8"));
    }
    // The single quotes keep the shell from splitting or expanding the path.
    std::string Dir() const { return "'" + folder.Path() + "'"; }
};

TEST(HistoryToolTest, StatusAsJsonOnAPipe)
{
    ToolFolder fixture;
    const ToolRun run = RunTool("history status " + fixture.Dir() + " --json --days 3");
    ASSERT_EQ(0, run.nExit) << run.out;
    // A byte that is not UTF-8 comes as the lone surrogate of its byte,
    // which this parser refuses: it reads it here as the character E9.
    EXPECT_NE(std::string::npos, run.out.find(R"("0A15\udce9301.hst")"));
    std::string readable = run.out;
    readable.replace(readable.find("\\udce9"), 6, "\\u00e9");
    const nlohmann::json status = nlohmann::json::parse(readable);
    const nlohmann::json& days = status["days"];
    // Stops the test on a wrong count, since the lines below index up to 12.
    ASSERT_EQ(13u, days.size());
    EXPECT_EQ("compressed", days[0]["state"]);
    EXPECT_EQ("missing", days[3]["state"]);
    EXPECT_EQ("both", days[7]["state"]);
    EXPECT_EQ("plain", days[12]["state"]);
    EXPECT_EQ(true, days[12]["today"]);
    EXPECT_EQ(days[12]["date"], status["today"]);
    // More than 3 days old: 5 (beside its archive), 4 and 3 days back.
    EXPECT_EQ(3, status["totals"]["job"]["files"]);
    EXPECT_EQ(1, status["totals"]["job"]["replaced"]);
    // Control characters escaped, bytes that are not UTF-8 as surrogates.
    ASSERT_EQ(2u, status["odd_names"].size());
    EXPECT_EQ("0A15\x01\"31.hst", status["odd_names"][0]["name"]);
    EXPECT_NE(std::string::npos, run.out.find(R"("0A15\u0001\"31.hst")"));
    // C3 A9 is the UTF-8 form of the character E9, which took the surrogate's place before
    // parsing.
    EXPECT_EQ(
        "0A15\xC3\xA9"
        "301.hst",
        status["odd_names"][1]["name"]);
}

TEST(HistoryToolTest, StatusTextHasNoColourOnAPipe)
{
    ToolFolder fixture;
    const ToolRun run = RunTool("history status " + fixture.Dir());
    ASSERT_EQ(0, run.nExit);
    EXPECT_NE(std::string::npos, run.out.find("\ngroup 0A  1   3 "));
    EXPECT_NE(std::string::npos, run.out.find("\nnewest archive: "));
    // Each colour sequence starts with the escape character, so one search rules them all out.
    EXPECT_EQ(std::string::npos, run.out.find('\x1b'));
}

// TARNZIP_TEST_NOW pins the tool's "now": the golden view holds on any day.
TEST(HistoryToolTest, StatusOfAPinnedNowIsTheGoldenView)
{
    ScratchFolder folder;
    WriteStatusGoldenFixture(folder);
    // The assignment in front of the command holds for this one run, so the other tests still see
    // the real today.
    const ToolRun run = RunTool("history status '" + folder.Path() + "'", " 2>/dev/null",
                                "TARNZIP_TEST_NOW=" + std::to_string(FixtureNow()));
    EXPECT_EQ(0, run.nExit);
    EXPECT_EQ(g_szStatusGolden, run.out);
}

TEST(HistoryToolTest, UsageErrorsExitWithTwo)
{
    ToolFolder fixture;
    const std::string dir = fixture.Dir();
    // Exit status 2 stands for a command line or folder the tool cannot work with, apart from the
    // 1 that verify gives for a finding in the archives. 256 is the first number past FF, the
    // highest group two hex digits can name.
    for (const std::string& args :
         {std::string("history status"), "history status '" + fixture.folder.Path() + "/nowhere'",
          "history status " + dir + " --days 0", "history status " + dir + " --group 256",
          "history status " + dir + " --from 13/01/2015 --days 3", "history status " + dir + " --from 03/01/2015",
          "history verify " + dir + " --days 3", "history verify " + dir + " --jobs 0",
          "history status " + dir + " --bogus"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(2, RunTool(args).nExit);
    }
}

TEST(HistoryToolTest, VerifyExitsWithOneForADamagedOrStaleArchive)
{
    ToolFolder fixture;
    ToolRun run = RunTool("history verify " + fixture.Dir());
    EXPECT_EQ(0, run.nExit) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("7 archives tested, 1 beside their history file: 7 whole, 0 damaged"));

    // The history file beside its archive changes; another archive is cut.
    WriteWholeFile(fixture.folder / fixture.name(5, ".hst"), BytesOf("written again"));
    // The day 8 back has no history file beside it, so the damage has to show from the archive
    // alone, with a single byte gone.
    Bytes cut = ReadWholeFile(fixture.folder / fixture.name(8, ".hsz"));
    cut.resize(cut.size() - 1);
    WriteWholeFile(fixture.folder / fixture.name(8, ".hsz"), cut);
    // The findings and the exit status must not depend on the number of jobs.
    for (const char* pszJobs : {"", " --jobs 1", " -j 4"}) {
        SCOPED_TRACE(pszJobs);
        run = RunTool("history verify " + fixture.Dir() + pszJobs);
        EXPECT_EQ(1, run.nExit);
        EXPECT_NE(std::string::npos, run.out.find("damaged    " + fixture.name(8, ".hsz") + ": "));
        EXPECT_NE(std::string::npos, run.out.find("stale      " + fixture.name(5, ".hsz") + ": "));
    }
    run = RunTool("history verify " + fixture.Dir() + " --json");
    EXPECT_EQ(1, run.nExit);
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(1, report["totals"]["damaged"]);
    EXPECT_EQ(1, report["totals"]["stale"]);
}

// A link to nothing under an archive's name is left out of the folder's
// listing; verify still names it.
TEST(HistoryToolTest, VerifyNamesAnArchiveLinkToNothing)
{
    const std::string name = HistoryName(0x0A, DaysBefore(TodayNoon(), 40));
    // The first 8 characters, two for the group and six for the date, are what a history file and
    // its archive have in common.
    const std::string hsz = name.substr(0, 8) + ".hsz";
    ScratchFolder folder;
    WriteWholeFile(folder / name, HistoryContent(name));
    // The target is relative and nothing of that name is written to the scratch folder, so the
    // link leads nowhere.
    std::error_code error;
    std::filesystem::create_symlink("nowhere", std::filesystem::u8path(folder / hsz), error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    const ToolRun run = RunTool("history verify " + folder.Path());
    EXPECT_EQ(1, run.nExit) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("not a file " + hsz + ": a link, not followed\n")) << run.out;
}

TEST(HistoryToolTest, CompressKeepsEveryArchiveItCannotReplaceWithoutLoss)
{
    // 40 days back is older than the 30 given to the job below, so the file is due for
    // compression.
    const std::string name = HistoryName(0x0A, DaysBefore(TodayNoon(), 40));
    const std::string hsz = name.substr(0, 8) + ".hsz";
    for (const ArchiveBesideCase& c : ArchiveBesideCases(HistoryContent(name))) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, as the real run may remove the history file.
        ScratchFolder folder;
        WriteWholeFile(folder / name, c.history);
        WriteWholeFile(folder / hsz, c.archive);
        // This flag decides the expectations of the real run. Kept: exit 1, the history file still
        // there and the archive unchanged. Not kept: exit 0, the history file gone and the archive
        // equal to the packed history.
        const bool bKept = c.nKeep != HISTORY_KEEP_NONE;
        // The dry run foresees it and touches nothing.
        const ToolRun rehearsal = RunTool("history compress " + folder.Path() + " --days 30 --dry-run", " 2>&1");
        EXPECT_EQ(rehearsal.nExit, bKept ? 1 : 0) << rehearsal.out;
        // Checked before the real run, which works in the same folder and would hide a change made
        // by the rehearsal.
        EXPECT_EQ(ReadWholeFile(folder / name), c.history);
        EXPECT_EQ(ReadWholeFile(folder / hsz), c.archive);
        const ToolRun run = RunTool("history compress " + folder.Path() + " --days 30 -j 1", " 2>&1");
        EXPECT_EQ(run.nExit, bKept ? 1 : 0) << run.out;
        EXPECT_EQ(FileExistsUtf8(folder / name), bKept);
        EXPECT_EQ(ReadWholeFile(folder / hsz), bKept ? c.archive : PackedHistory(c.history));
        if (bKept) {
            EXPECT_EQ(ReadWholeFile(folder / name), c.history);
            EXPECT_NE(run.out.find("failed     " + name + ": " + TzToUtf8(HistoryKeepText(c.nKeep))), std::string::npos)
                << run.out;
        }
    }
}

} // namespace
