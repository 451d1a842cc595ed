#include "history/HistoryFolderFixture.h"

#include "cli/HistoryStatusView.h"
#include "cli/HistoryVerifyView.h"

#include <nlohmann/json.hpp>

namespace {

struct FixtureView {
    ScratchFolder folder;
    CHistoryFolder history;

    explicit FixtureView(int nJobDays = 0)
    {
        WriteHistoryFolderFixture(folder);
        HistoryFolderOptions options;
        options.nNow = FixtureNow();
        options.nJobDays = nJobDays;
        EXPECT_EQ(HISTORY_SCAN_OK, history.Scan(TzFromUtf8(folder.Path()).c_str(), options));
    }
};

const char g_szCalendar[] = R"(2015-02-12 to 2015-03-18, 35 days; today is 2015-03-18

group 0A
          M T W T F S S
2015 Feb        . . . .
          . . . . . . .
          . X . . . . .
2015 Mar  . X . . . . .
          = o o o o o o
          o o *
  ? 0A150231.hst: a day past the end of its month
  ? 0A151301.hst: no valid date in the name

group 0B
          M T W T F S S
2015 Feb        . X X X
          X X X X X X X  4 weeks missing, 2015-02-16 to 2015-03-15
2015 Mar  . = X
  ? 0B150314.HST: the extension is not exactly ".hst": the jobs leave it alone

other names
  ? ZZ150310.hst: no group in the name (two hex digits)

. compressed  o plain  = both  * today's file  X missing  ? odd name (listed below its group)
)";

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
    EXPECT_NE(std::string::npos, coloured.find("\x1b[1;31mX\x1b[0m"));
    EXPECT_EQ(g_szCalendar, WithoutColour(coloured));
}

TEST(HistoryViewTest, TotalsWithTheJobsForecast)
{
    FixtureView view(5);
    const std::string totals = RenderHistoryTotals(view.history);
    const size_t nBytesLine = totals.find("\nbytes: ");
    ASSERT_NE(std::string::npos, nBytesLine);
    EXPECT_EQ("days: 25 compressed, 8 plain, 2 both, 34 missing, 1 file of today; 4 odd names",
              totals.substr(0, nBytesLine));
    const HistoryFolderTotals& t = view.history.GetTotals();
    char szRatio[32];
    std::snprintf(szRatio, sizeof szRatio, "%.1f%%", 100 * t.dRatio);
    EXPECT_NE(std::string::npos, totals.find("bytes: " + std::to_string(t.nPlainBytes) + " in 11 history files, " +
                                             std::to_string(t.nCompressedBytes) +
                                             " in 27 compressed history files; "
                                             "an archive is " +
                                             szRatio + " of a history file on average\n"));
    EXPECT_NE(std::string::npos, totals.find("\noldest plain day: 2015-03-09\n"));
    EXPECT_NE(std::string::npos, totals.find("\ntonight's job with --days 5 compresses 7 history files (" +
                                             std::to_string(view.history.GetForecast().nBytes) +
                                             " bytes, 2015-03-03 to 2015-03-13); 1 replaces the archive there\n"));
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
    const HistoryDayFiles& both = view.history.GetGroups()[0].days[25];
    EXPECT_EQ(both.nPlainBytes, days[25]["plain_bytes"]);
    EXPECT_EQ(both.nCompressedBytes, days[25]["compressed_bytes"]);

    EXPECT_EQ(nlohmann::json::parse(R"([
        {"name": "0A150231.hst", "group": "0A", "reason": "no_such_day", "bytes": 11},
        {"name": "0A151301.hst", "group": "0A", "reason": "no_date", "bytes": 8},
        {"name": "0B150314.HST", "group": "0B", "reason": "extension_case", "bytes": 8},
        {"name": "ZZ150310.hst", "group": null, "reason": "no_group", "bytes": 8}])"),
              status["odd_names"]);

    nlohmann::json totals = status["totals"];
    const HistoryFolderTotals& t = view.history.GetTotals();
    EXPECT_EQ(t.dRatio, totals["ratio"].get<double>());
    EXPECT_EQ(t.nPlainBytes, totals["plain_bytes"]);
    EXPECT_EQ(t.nCompressedBytes, totals["compressed_bytes"]);
    EXPECT_EQ(view.history.GetForecast().nBytes, totals["job"]["bytes"]);
    for (const char* pszVarying : {"ratio", "plain_bytes", "compressed_bytes"})
        totals.erase(pszVarying);
    totals["job"].erase("bytes");
    EXPECT_EQ(nlohmann::json::parse(R"({
        "compressed": 25, "plain": 8, "both": 2, "missing": 34, "today": 1, "odd_names": 4,
        "plain_files": 11, "compressed_files": 27, "oldest_plain": "2015-03-09",
        "newest_archive": {"date": "2015-03-17", "name": "0B150317.hsz"},
        "job": {"days": 5, "files": 7, "replaced": 1, "oldest": "2015-03-03", "newest": "2015-03-13"}})"),
              totals);
}

TEST(HistoryViewTest, VerifyReportLinesAndSummary)
{
    std::vector<HistoryVerifyItem> items(7);
    const char* const rgszNames[] = {"0A150301", "0A150302", "0A150303", "0A150304",
                                     "0A150305", "0A150306", "0A150307"};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].nGroup = 0x0A;
        items[i].date.nYear = 2015;
        items[i].date.nMonth = 3;
        items[i].date.nDay = (int)i + 1;
        items[i].strArchive = TzFromUtf8(std::string(rgszNames[i]) + ".hsz");
    }
    items[1].strPlain = TZTEXT("0A150302.hst");
    items[1].nPlainBytes = 5000;
    items[1].check.m_nDataBytes = 5000;
    items[1].nOutcome = HISTORY_VERIFY_STALE;
    items[1].nDifferAt = 100;
    items[2].nOutcome = HISTORY_VERIFY_DAMAGED;
    items[2].check.m_nVerdict = CONTAINER_DATA_SHORT;
    items[2].check.m_nDataBytes = 10;
    items[2].check.m_nDeclaredData = 20;
    items[3].strPlain = TZTEXT("0A150304.hst");
    items[3].nPlainBytes = 7;
    items[3].check.m_nDataBytes = 6;
    items[3].nOutcome = HISTORY_VERIFY_STALE;
    items[4].strPlain = TZTEXT("0A150305.hst");
    items[4].nPlainBytes = 3;
    items[4].check.m_nDataBytes = 9;
    items[4].nOutcome = HISTORY_VERIFY_MORE;
    items[5].nOutcome = HISTORY_VERIFY_NOT_FILE;
    items[5].nKind = TZ_FILE_LINK;
    items[6].nOutcome = HISTORY_VERIFY_NOT_FILE;
    items[6].nKind = TZ_FILE_OTHER;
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
    EXPECT_EQ(nlohmann::json::parse(R"({"date": "2015-03-01", "group": "0A", "archive": "0A150301.hsz",
                                        "plain": null, "result": "whole"})"),
              report["archives"][0]);
    EXPECT_EQ("damaged", report["archives"][2]["result"]);
    EXPECT_EQ("the stream ends after 10 of the 20 bytes the header declares", report["archives"][2]["detail"]);
    EXPECT_EQ(2, report["totals"]["stale"]);
    EXPECT_EQ(1, report["totals"]["whole"]);
    EXPECT_EQ(1, report["totals"]["holds_more"]);
    EXPECT_EQ(2, report["totals"]["not_file"]);
    EXPECT_EQ("holds more", report["archives"][4]["result"]);
}

} // namespace
