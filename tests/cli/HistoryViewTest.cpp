/*
 * Renders the status and verify views in process and compares them with golden texts and parsed
 * JSON, without starting the tool. FixtureView has a writer function fill a scratch folder, reads
 * it through tarnzip::history::status at a pinned "now" and keeps the result, which the tests hand
 * to the calendar, totals and JSON renderers. Verify results are built by hand instead, so that
 * each outcome can be shown without a file for it. With "now" pinned to 2015-03-18, the expected
 * dates and counts hold on whatever day the tests run.
 */
#include "HistoryStatusGolden.h"
#include "history/HistoryFolderFixture.h"

#include "cli/HistoryStatusView.h"
#include "cli/HistoryVerifyView.h"
#include "cli/ToolJson.h"

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

namespace {

struct FixtureView {
    ScratchFolder folder;
    tarnzip::history::Status history;

    // A lambda without captures converts to pfnWrite, which is how some tests bring a folder of
    // their own. With nJobDays 0 the totals have no line about tonight's job, as the golden text
    // shows; with 5 they have one.
    explicit FixtureView(int nJobDays = 0, void (*pfnWrite)(const ScratchFolder&) = WriteHistoryFolderFixture)
    {
        // The files have to be on disk before status reads the folder below.
        pfnWrite(folder);
        tarnzip::history::Query query;
        query.now = FixtureNow();
        query.forecast_days = nJobDays;
        history = tarnzip::history::status(std::filesystem::u8path(folder.Path()), query);
    }
};

// Two groups of 35 days make 70: 25 compressed, 8 plain, 2 both, 34 missing and 1 file of today,
// the same counts that the totals and JSON tests expect. Today counts as missing in group 0B,
// which has no file for it, and as today's file in 0A. The odd names fill no cell: 0A150231.hst is
// read as 2015-03-03 by the job, yet that day stays an X.
const char g_szCalendar[] = R"(2015-02-12 to 2015-03-18, 35 days; today is 2015-03-18

group 0A  1   3   5   7   9  11  13  15  17  19  21  23  25  27  29  31
2015 Feb                        . . . . . . . . . . . . X . . . .
2015 Mar  . . X . . . . . = o o o o o o o o *
  missing   2015-02-24, 2015-03-03
  odd       0A150231.hst: a day past the end of its month; the compression job
            takes it for 2015-03-03
  odd       0A151301.hst: no valid date in the name

group 0B  1   3   5   7   9  11  13  15  17  19  21  23  25  27  29  31
2015 Feb                        . X X X X X X X X X X X X X X X X
2015 Mar  X X X X X X X X X X X X X X X . = X
  missing   2015-02-13 to 2015-03-15, 2015-03-18
  odd       0B150314.HST: the extension is not exactly ".hst": the jobs leave it
            alone

other names
  odd       ZZ150310.hst: no group in the name (two hex digits)

. compressed  o plain  = both  * today's file  X missing  ! damaged  ? doubtful
)";

// Cuts each sequence from its escape character through the next m, the + 1 taking in the m itself.
// From "\x1b[1;31mX\x1b[0m" 7 characters go before the X and 4 after it, and "X" is left. It
// counts on an m after each escape.
std::string WithoutColour(std::string text)
{
    for (size_t n; (n = text.find('\x1b')) != std::string::npos;)
        text.erase(n, text.find('m', n) - n + 1);
    return text;
}

TEST(HistoryViewTest, CalendarOfEveryState)
{
    FixtureView view;
    EXPECT_EQ(g_szCalendar, RenderHistoryCalendar(view.history, false));
    // Colour marks the same glyphs and nothing else.
    const std::string coloured = RenderHistoryCalendar(view.history, true);
    // Without this check a renderer that ignored its colour flag would pass, since the comparison
    // below strips the colour again.
    EXPECT_NE(std::string::npos, coloured.find("\x1b[1;31mX\x1b[0m"));
    EXPECT_EQ(g_szCalendar, WithoutColour(coloured));
}

TEST(HistoryViewTest, TotalsWithTheJobsForecast)
{
    FixtureView view(5);
    const std::string totals = RenderHistoryTotals(view.history);
    // The sizes are not fixed in the expected text, so the text before the bytes line is compared
    // as a whole and the rest piece by piece, with figures taken from the result.
    const size_t nBytesLine = totals.find("\nbytes: ");
    ASSERT_NE(std::string::npos, nBytesLine);
    EXPECT_EQ(
        "days: 25 compressed, 8 plain, 2 both, 34 missing, 1 file of today; 0 damaged,\n"
        "      0 doubtful; 4 odd names",
        totals.substr(0, nBytesLine));
    const tarnzip::history::Totals& t = view.history.totals;
    // The 11 history files are the 8 plain days, the 2 with both and today's one; the 27 archives
    // are the 25 compressed days and the same 2.
    EXPECT_NE(std::string::npos, totals.find("bytes: " + std::to_string(t.plain_bytes) + " in 11 history files, " +
                                             std::to_string(t.compressed_bytes) + " in 27 archives\n"));
    char szShare[32];
    // The share is a fraction: 0.267 is printed as 26.7%.
    std::snprintf(szShare, sizeof szShare, "%.1f%%", 100 * t.archive_share);
    EXPECT_NE(std::string::npos, totals.find(std::string("\nan archive is ") + szShare +
                                             " of its history file (by the headers of 27 archives)\n"));
    EXPECT_NE(std::string::npos, totals.find("\noldest plain day: 2015-03-09\n"));
    // The newest day is today less 5, 2015-03-13. The oldest comes from 0A150231.hst, which the
    // job dates 2015-03-03 although the calendar lists it as an odd name. The one replaced archive
    // is that of 2015-03-09; the other day with both files, 2015-03-17, is too recent for this
    // job.
    EXPECT_NE(std::string::npos, totals.find("\ntonight's job with --days 5 compresses 7 history files (" +
                                             std::to_string(view.history.forecast.bytes) +
                                             " bytes,\n  2015-03-03 to 2015-03-13); 1 replaces the archive there\n"));
    EXPECT_NE(std::string::npos, totals.find("\nnewest archive: 2015-03-17 (0B150317.hsz)\n"));
}

TEST(HistoryViewTest, JsonHoldsEveryDayAndTheTotals)
{
    FixtureView view(5);
    const nlohmann::json status = nlohmann::json::parse(RenderHistoryStatusJson(view.history));
    EXPECT_EQ("2015-03-18", status["today"]);
    EXPECT_EQ(nlohmann::json({"0A", "0B"}), status["groups"]);
    const nlohmann::json& days = status["days"];
    ASSERT_EQ(70u, days.size());

    // The days come group by group, oldest first: 0A takes 0 to 34 and 0B 35 to 69, so index 36 is
    // the second day of 0B, 2015-02-13. The today flag is separate from the state: today is
    // "plain" in 0A and "missing" in 0B, and true in both.
    struct {
        size_t nIndex;
        const char *pszDate, *pszGroup, *pszState;
        bool bToday;
    } const cases[] = {
        {0, "2015-02-12", "0A", "compressed", false}, {12, "2015-02-24", "0A", "missing", false},
        {25, "2015-03-09", "0A", "both", false},      {33, "2015-03-17", "0A", "plain", false},
        {34, "2015-03-18", "0A", "plain", true},      {35, "2015-02-12", "0B", "compressed", false},
        {36, "2015-02-13", "0B", "missing", false},   {69, "2015-03-18", "0B", "missing", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nIndex);
        const nlohmann::json& day = days[c.nIndex];
        EXPECT_EQ(c.pszDate, day["date"]);
        EXPECT_EQ(c.pszGroup, day["group"]);
        EXPECT_EQ(c.pszState, day["state"]);
        EXPECT_EQ(c.bToday, day["today"]);
    }
    // The same index serves both lists only because 0A is the first group; a day of 0B would need
    // 35 added on the JSON side.
    const tarnzip::history::Day& both = view.history.groups[0].days[25];
    EXPECT_EQ(both.plain_size, days[25]["plain_bytes"]);
    EXPECT_EQ(both.compressed_size, days[25]["compressed_bytes"]);

    // Works on a copy without the prose, whose wording the calendar test already holds, so that
    // the remaining fields can be compared as one value.
    nlohmann::json odd = status["odd_names"];
    for (nlohmann::json& name : odd)
        name.erase("text");
    // February 2015 has 28 days, so day 31 runs 3 days into the next month: hence the job date
    // 2015-03-03. The other three names give the job no date, which is written as null and not
    // left out.
    EXPECT_EQ(nlohmann::json::parse(R"([
        {"name": "0A150231.hst", "group": "0A", "reason": "no_such_day", "bytes": 11, "job_date": "2015-03-03"},
        {"name": "0A151301.hst", "group": "0A", "reason": "no_date", "bytes": 8, "job_date": null},
        {"name": "0B150314.HST", "group": "0B", "reason": "extension_case", "bytes": 8, "job_date": null},
        {"name": "ZZ150310.hst", "group": null, "reason": "no_group", "bytes": 8, "job_date": null}])"),
              odd);

    nlohmann::json totals = status["totals"];
    const tarnzip::history::Totals& t = view.history.totals;
    // The comparison is exact, so the JSON has to carry enough digits to read back the very same
    // double.
    EXPECT_EQ(t.ratio, totals["ratio"].get<double>());
    EXPECT_EQ(t.archive_share, totals["archive_share"].get<double>());
    EXPECT_EQ(t.plain_bytes, totals["plain_bytes"]);
    EXPECT_EQ(t.compressed_bytes, totals["compressed_bytes"]);
    EXPECT_EQ(view.history.forecast.bytes, totals["job"]["bytes"]);
    // These figures were compared with the result above. Taking them out lets the rest be compared
    // as a whole object, which also fails when a key is added or lost.
    for (const char* pszVarying : {"ratio", "archive_share", "plain_bytes", "compressed_bytes"})
        totals.erase(pszVarying);
    totals["job"].erase("bytes");
    EXPECT_EQ(nlohmann::json::parse(R"({
        "compressed": 25, "plain": 8, "both": 2, "missing": 34, "today": 1, "odd_names": 4,
        "plain_files": 11, "compressed_files": 27, "oldest_plain": "2015-03-09",
        "newest_archive": {"date": "2015-03-17", "name": "0B150317.hsz"},
        "job": {"days": 5, "files": 7, "replaced": 1, "oldest": "2015-03-03", "newest": "2015-03-13"},
        "damaged": 0, "doubtful": 0, "before_first_file": 0, "share_archives": 27})"),
              totals);
}

// Has exactly the signature that pfnWrite asks for, so that it can be passed to FixtureView as it
// stands.
void WriteGolden(const ScratchFolder& folder)
{
    WriteStatusGoldenFixture(folder);
}

// Every line of the view fits 80 columns.
void ExpectNarrow(const std::string& text)
{
    // The length is counted in bytes, so this is meant for text without colour: escape sequences
    // would count as columns though they take none on a screen.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), HISTORY_VIEW_COLUMNS) << line;
}

// A missing day, a damaged archive, a group that begins later, a name dated
// ahead, a short, a long and a lower-case name.
TEST(HistoryViewTest, GoldenViewWithAndWithoutColour)
{
    FixtureView view(0, WriteGolden);
    // The calendar ends with a newline, so the one added here makes the blank line before the
    // totals. The tool's own golden test expects the same join.
    const std::string plain = RenderHistoryCalendar(view.history, false) + "\n" + RenderHistoryTotals(view.history);
    EXPECT_EQ(g_szStatusGolden, plain);
    ExpectNarrow(plain);
    const std::string coloured = RenderHistoryCalendar(view.history, true) + "\n" + RenderHistoryTotals(view.history);
    EXPECT_EQ(g_szStatusGolden, WithoutColour(coloured));
    // Bold on red for damaged, bold blue for doubtful, bold red for missing. Each pattern includes
    // the reset, so colour that runs on past its glyph fails here.
    for (const char* pszGlyph : {"\x1b[1;41m!\x1b[0m", "\x1b[1;34m?\x1b[0m", "\x1b[1;31mX\x1b[0m"})
        EXPECT_NE(std::string::npos, coloured.find(pszGlyph)) << pszGlyph;
}

// A year of a group takes a row per month; a long gap and, in a range of
// years, quiet months before the latest twelve take one row a run.
TEST(HistoryViewTest, LongRangesAndGapsStayShort)
{
    const auto write = [](const ScratchFolder& folder) {
        // Three years of archives back from the fixture's today, but for a
        // gap from 1 May to 31 August 2014 and one missing day.
        for (int nBack = 3 * 365; nBack >= 1; --nBack) {
            // The first day is 1095 days back, 2012-03-18, as no 29 February lies between. The
            // loop ends at 1, so today has no file and shows up among the missing days. The single
            // missing day, 40 back, is 2015-02-06.
            const TzDateTime day = DaysBefore(FixtureNow(), nBack);
            const bool bGap = day.nYear == 2014 && day.nMonth >= 5 && day.nMonth <= 8;
            if (!bGap && nBack != 40)
                WriteWholeFile(folder / HistoryName(0x0A, day, ".hsz"), Archive(BytesOf("day")));
        }
    };
    FixtureView view(0, write);
    const std::string calendar = RenderHistoryCalendar(view.history, false);
    ExpectNarrow(calendar);
    // The range starts in the middle of March 2012, so April is its first full month. From there
    // to March 2014 are 24 months, and the twelve from April 2014 to March 2015 remain as the
    // latest ones.
    EXPECT_NE(std::string::npos, calendar.find("\n2012 Apr  . all compressed, 24 months to 2014-03-31\n")) << calendar;
    // This gap lies within the latest twelve months and still takes a single row, because all four
    // of its months are wholly missing.
    EXPECT_NE(std::string::npos, calendar.find("\n2014 May  X missing, 4 months to 2014-08-31\n"));
    EXPECT_NE(std::string::npos, calendar.find("\n  missing   2014-05-01 to 2014-08-31, 2015-02-06, 2015-03-18\n"));
    // The range touches 37 months, so with a row for each month the calendar could not stay under
    // 25 lines.
    const size_t nRows = (size_t)std::count(calendar.begin(), calendar.end(), '\n');
    EXPECT_LT(nRows, 25u) << calendar;
}

// Three days or more in a row with the same fault or doubt take one line.
TEST(HistoryViewTest, RunsOfDamagedOrDoubtfulDaysTakeOneLine)
{
    const auto write = [](const ScratchFolder& folder) {
        // Good archives for 2015-03-08 to 2015-03-14. The steps below write over those of 9 to 5
        // back, which leaves a good day on either side of the damaged ones.
        for (int nBack = 10; nBack >= 4; --nBack)
            WriteFixtureDay(folder, 0x0A, nBack, false, true);
        // Keeps the first 16 bytes of a good archive and clears the last 8 of them. The view
        // reports this as a header whose sizes are 0, a different fault from having no container
        // header at all.
        Bytes unfinished = Archive(BytesOf("day"));
        unfinished.resize(16);
        std::fill(unfinished.begin() + 8, unfinished.end(), 0);
        for (int nBack = 8; nBack >= 5; --nBack)
            WriteWholeFile(folder / FixtureName(0x0A, nBack, ".hsz"), unfinished);
        // 2015-03-09 touches the run of 2015-03-10 to 2015-03-13 but has another fault, so it must
        // keep a line of its own: a run joins days by their fault, not just by being damaged.
        WriteWholeFile(folder / FixtureName(0x0A, 9, ".hsz"), BytesOf("not an archive"));
        // Three days, 2015-03-15 to 2015-03-17, are the shortest run that is folded. Only the
        // second character changes, 0A to 0a, and the files still count for group 0A.
        for (int nBack = 3; nBack >= 1; --nBack) {
            std::string name = FixtureName(0x0A, nBack, ".hst");
            name[1] = 'a';
            WriteWholeFile(folder / name, BytesOf("lower case"));
        }
    };
    FixtureView view(0, write);
    const std::string calendar = RenderHistoryCalendar(view.history, false);
    EXPECT_NE(std::string::npos, calendar.find("\n2015 Mar                . ! ! ! ! ! . ? ? ? X\n"
                                               "  missing   2015-03-18\n"
                                               "  damaged   2015-03-09 0A150309.hsz: no container header\n"
                                               "  damaged   2015-03-10 to 2015-03-13, 4 days (0A150310.hsz to "
                                               "0A150313.hsz): the\n"
                                               "            header's sizes are 0: its writer never finished it\n"
                                               "  doubtful  2015-03-15 to 2015-03-17, 3 days (0a150315.hst to "
                                               "0a150317.hst): the\n"
                                               "            group in lower case\n"))
        << calendar;
}

TEST(HistoryViewTest, JsonTellsEachDaysFaultAndDoubt)
{
    FixtureView view(0, WriteGolden);
    const std::string text = RenderHistoryStatusJson(view.history);
    const nlohmann::json status = nlohmann::json::parse(text);
    // Keyed as "0A 2015-03-02", so the cases name their day and do not depend on its place in the
    // list. The lookups use at, which throws if a day is absent.
    std::map<std::string, nlohmann::json> days;
    for (const nlohmann::json& day : status["days"])
        days[day["group"].get<std::string>() + " " + day["date"].get<std::string>()] = day;
    // The state and the missing flag can differ. 0B 2015-02-27 has the state "missing" but
    // bMissing false, because the group's first file is of 2015-03-01. It is one of the 9 days, 20
    // to 28 February, in before_first_file, and the missing total stays at 1.
    struct {
        const char *pszDay, *pszState;
        bool bMissing, bBeforeFirst, bDamaged;
        const char* pszDamage;
        const char* pszDoubts;
        const char* pszName;
    } const cases[] = {
        {"0A 2015-03-02", "missing", true, false, false, nullptr, "[]", nullptr},
        {"0A 2015-02-25", "compressed", false, false, true, "payload_short", "[]", "0A150225.hsz"},
        {"0A 2015-03-03", "plain", false, false, false, nullptr, R"(["dated_ahead"])", "0A160303.hst"},
        {"0A 2015-03-05", "compressed", false, false, false, nullptr, R"(["lower_case"])", "0a150305.hsz"},
        {"0B 2015-02-27", "missing", false, true, false, nullptr, "[]", nullptr},
        {"0B 2015-03-01", "plain", false, false, false, nullptr, R"(["name_length", "date_digits"])", "0B15031.hst"},
        {"0B 2015-03-17", "plain", false, false, false, nullptr, R"(["name_length"])", "0B1503171.hst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszDay);
        const nlohmann::json& day = days.at(c.pszDay);
        EXPECT_EQ(c.pszState, day["state"]);
        EXPECT_EQ(c.bMissing, day["missing"]);
        EXPECT_EQ(c.bBeforeFirst, day["before_first_file"]);
        EXPECT_EQ(c.bDamaged, day["damaged"]);
        // A null const char* cannot be made into a JSON string, so the case without damage is
        // turned into a JSON null here.
        EXPECT_EQ(c.pszDamage ? nlohmann::json(c.pszDamage) : nlohmann::json(nullptr), day["damage"]);
        EXPECT_EQ(nlohmann::json::parse(c.pszDoubts), day["doubts"]);
        EXPECT_EQ(!nlohmann::json::parse(c.pszDoubts).empty(), day["doubtful"]);
        // The state tells which key holds the file's name. Days without a file have no name to
        // compare.
        if (c.pszName) {
            EXPECT_EQ(c.pszName, day[std::string(c.pszState) == "plain" ? "plain_name" : "compressed_name"]);
        }
        // A reason is given exactly when the day is missing, damaged or doubtful. A day before its
        // group's first file has none, although its state reads "missing".
        EXPECT_EQ(c.bMissing || c.bDamaged || std::string(c.pszDoubts) != "[]", !day["reason"].is_null());
    }
    EXPECT_EQ("the header names 1109 payload bytes, the file holds 1108", days.at("0A 2015-02-25")["reason"]);
    EXPECT_EQ("not 12 characters: a job with --group 0B takes it, one for every group may pass it by",
              days.at("0B 2015-03-17")["reason"]);
    EXPECT_EQ(9, status["totals"]["before_first_file"]);
    EXPECT_EQ(1, status["totals"]["missing"]);
}

// One form for every name in every JSON document: UTF-8 as it is, each
// other byte as \udcXX, so that names that differ come out differently.
TEST(HistoryViewTest, JsonStringsKeepEveryNameApart)
{
    struct {
        std::string bytes;
        const char* pszJson;
    } const cases[] = {
        {"0A150301.hst", R"("0A150301.hst")"},
        {"\xe9.hst", R"("\udce9.hst")"},
        {"\\xE9.hst", R"("\\xE9.hst")"},
        {"\xc3\xa9.hst", "\"\xc3\xa9.hst\""},
        {"\xed\xb3\xa9", R"("\udced\udcb3\udca9")"}, // a surrogate in UTF-8 form is not UTF-8
        {"\xc3", R"("\udcc3")"},                     // a cut sequence
        {"\xc0\xaf", R"("\udcc0\udcaf")"},           // an overlong form
        {"a\"b\\c\x01\n", R"("a\"b\\c\u0001\n")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszJson);
        EXPECT_EQ(c.pszJson, JsonString(c.bytes));
    }
    // The tool's documents write their names so.
    nlohmann::ordered_json document = {{"name", JsonName("0A15\xe9"
                                                         "301.hst")},
                                       {"n", {1, 2}}};
    EXPECT_EQ("{\n  \"name\": \"0A15\\udce9301.hst\",\n  \"n\": [\n    1,\n    2\n  ]\n}", JsonDump(document, 2));
    const nlohmann::ordered_json valid = {{"name", "0A150301.hst"}, {"n", {1, 2.5, true, nullptr}}, {"o", {}}};
    // For valid UTF-8 the output has to equal the library's own dump, both on one line and
    // indented. Only names with other bytes take a different way, as the library's dump throws on
    // them by default.
    EXPECT_EQ(valid.dump(), JsonDump(valid));
    EXPECT_EQ(valid.dump(2), JsonDump(valid, 2));
}

TEST(HistoryViewTest, VerifyReportLinesAndSummary)
{
    using tarnzip::history::VerifyResult;
    // items[0] keeps the default state and is counted as the one whole archive. It gets no line in
    // the text report, which names only the archives with something to tell.
    std::vector<VerifyResult> items(7);
    const char* const rgszNames[] = {"0A150301", "0A150302", "0A150303", "0A150304",
                                     "0A150305", "0A150306", "0A150307"};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].group = 0x0A;
        items[i].date = {2015, 3, (int)i + 1};
        items[i].archive = std::string(rgszNames[i]) + ".hsz";
        items[i].check.verdict = tarnzip::Verdict::whole;
    }
    // The archive's data and the history file are both 5000 bytes long, so the sizes tell nothing
    // and the line gives the first differing byte.
    items[1].plain = "0A150302.hst";
    items[1].plain_size = 5000;
    items[1].check.data_read = 5000;
    items[1].state = VerifyResult::stale;
    items[1].differ_at = 100;
    items[2].state = VerifyResult::damaged;
    items[2].check.verdict = tarnzip::Verdict::data_short;
    items[2].check.reason = "the stream ends after 10 of the 20 bytes the header declares";
    // Here the sizes differ, 6 bytes in the archive against 7 in the history file, and the line
    // names both sizes instead of a byte.
    items[3].plain = "0A150304.hst";
    items[3].plain_size = 7;
    items[3].check.data_read = 6;
    items[3].state = VerifyResult::stale;
    // The other way round, 9 bytes against 3: the archive has data that the history file lacks, so
    // this is kept apart from stale.
    items[4].plain = "0A150305.hst";
    items[4].plain_size = 3;
    items[4].check.data_read = 9;
    items[4].state = VerifyResult::holds_more;
    // Two results share this state, and only the link flag chooses between the wording for a link
    // and that for a pipe or device.
    items[5].state = VerifyResult::not_file;
    items[5].link = true;
    items[6].state = VerifyResult::not_file;
    // The result is padded to 11 characters so that the archive names line up; "holds more" and
    // "not a file" fill 10 of them. The summary's six counts, 1, 1, 2, 0, 1 and 2, add up to the 7
    // archives, and the 3 beside a history file are the items whose plain name is set.
    EXPECT_EQ(
        "stale      0A150302.hsz: differs from 0A150302.hst from byte 100 on: made before the history file "
        "last changed\n"
        "damaged    0A150303.hsz: the stream ends after 10 of the 20 bytes the header declares\n"
        "stale      0A150304.hsz: holds 6 bytes of data, 0A150304.hst 7: made before the history file last "
        "changed\n"
        "holds more 0A150305.hsz: holds 9 bytes of data, 0A150305.hst only its first 3: the history file was cut "
        "or replaced\n"
        "not a file 0A150306.hsz: a link, not followed\n"
        "not a file 0A150307.hsz: not a regular file (a pipe or device); not opened\n"
        "7 archives tested, 3 beside their history file: 1 whole, 1 damaged, 2 stale, 0 unreadable, 1 holding more, "
        "2 not files\n",
        RenderVerifyReport(items));

    const nlohmann::json report = nlohmann::json::parse(RenderVerifyJson(items));
    ASSERT_EQ(7u, report["archives"].size());
    // Compared as a whole object: a whole archive has no detail key, and a history file that is
    // not there is written as null.
    EXPECT_EQ(nlohmann::json::parse(R"({"date": "2015-03-01", "group": "0A", "archive": "0A150301.hsz",
                                        "plain": null, "result": "whole"})"),
              report["archives"][0]);
    EXPECT_EQ("damaged", report["archives"][2]["result"]);
    EXPECT_EQ("the stream ends after 10 of the 20 bytes the header declares", report["archives"][2]["detail"]);
    EXPECT_EQ(2, report["totals"]["stale"]);
    EXPECT_EQ(1, report["totals"]["whole"]);
    EXPECT_EQ(1, report["totals"]["holds_more"]);
    EXPECT_EQ(2, report["totals"]["not_file"]);
    // The result is written with a blank, "holds more", while the key in the totals has an
    // underscore, holds_more. Both spellings are part of what a reader of the JSON relies on.
    EXPECT_EQ("holds more", report["archives"][4]["result"]);
}

} // namespace
