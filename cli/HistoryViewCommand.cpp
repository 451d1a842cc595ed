// tarnzip history status DIR: what the folder holds, per group and day.
// tarnzip history verify DIR: every compressed history file tested, and
// compared with its history file where that is there too.
#include "cli/HistoryViewCommand.h"

#include "cli/HistoryArgs.h"
#include "cli/HistoryStatusView.h"
#include "cli/HistoryVerifyView.h"
#include "cli/ProgressLine.h"
#include "cli/ToolOutput.h"
#include "platform/Console.h"
#include "platform/System.h"

#include <tarnzip/history.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const char STATUS_USAGE[] =
    "usage: tarnzip history status DIR [--group G] [--from DATE --days N | --days N]\n"
    "                              [--json] [-q]\n";
// TOOL_EXIT_HELP has to be a macro for a string literal, since the compiler joins it to the text
// before it.
const char STATUS_HELP[] =
    "A calendar per group of what DIR holds for each day, by the jobs' own\n"
    "rules: a row per month, a column per day under a ruler of day numbers;\n"
    "'.' compressed (GGYYMMDD.hsz only), 'o' plain (.hst only), '=' both,\n"
    "'*' today's history file, 'X' missing, '!' damaged (the archive's 16-byte\n"
    "header does not agree with its size; 'history verify' is the deep check),\n"
    "'?' doubtful (a name the jobs take that is not GGYYMMDD in capitals, or\n"
    "one dated ahead, shown on the day the jobs take it for, a year earlier).\n"
    "A group is missing only from its first file on. Below each calendar the\n"
    "missing days by date (runs as ranges), each damaged and doubtful day with\n"
    "its name and why, and the names the jobs cannot date or leave alone. A\n"
    "run of two or more whole months without a file is one row; in a range\n"
    "longer than a year the latest twelve months are drawn day by day, and\n"
    "before them a run of two or more months of one state with nothing to note\n"
    "is one row. Then the totals: days of each state, bytes, an archive's share\n"
    "of its history file (by the archives' headers), the oldest plain day and\n"
    "the newest archive. The range runs from the oldest day found to today, or\n"
    "for N days from --from. --days without --from tells what tonight's\n"
    "'history compress --days N' would take. Colours on a terminal unless\n"
    "NO_COLOR is set. For tests, TARNZIP_TEST_NOW=SECONDS (since 1970) fixes\n"
    "\"now\".\n\n"
    "  --group G     only group G, 0 to 255, written as the file names show it\n"
    "                (0A, 0x0A) or in decimal (10): a G with a letter A-F or 0x\n"
    "                is hexadecimal, digits alone are decimal\n"
    "  --from DATE   first day of the range: a real calendar date, YYYY-MM-DD,\n"
    "                MM/DD/YYYY or MM/DD/YY (needs --days); a date still ahead\n"
    "                is taken a year back, as the jobs take it\n"
    "  --days N      days of the range (with --from), or the age tonight's job\n"
    "                takes (without); at least 1\n"
    "  --json        the same facts as one JSON document\n"
    "  -q, --quiet   the totals only, without the calendar\n"
    "  -h, --help    this text\n"
    "  --version     the version\n\n" TOOL_EXIT_HELP;

const char VERIFY_USAGE[] =
    "usage: tarnzip history verify DIR [--group G] [--from DATE --days N] [-j J]\n"
    "                              [--json] [-qv] [--progress]\n";
// Here more text follows TOOL_EXIT_HELP directly, so that macro has to end its own last line.
const char VERIFY_HELP[] =
    "Tests every compressed history file of the range through to the end of\n"
    "its data, as 'tarnzip test' does; where the day's history file is there\n"
    "too, expands the archive in memory and compares: one that differs is\n"
    "stale (made before the history file last changed). A line per problem,\n"
    "then a summary. Each file is read once. The format holds no checksum: an\n"
    "archive alone is proven whole in structure, not in content.\n\n"
    "  --group G     only group G, 0 to 255, written as the file names show it\n"
    "                (0A, 0x0A) or in decimal (10): a G with a letter A-F or 0x\n"
    "                is hexadecimal, digits alone are decimal\n"
    "  --from DATE   first day of the range: a real calendar date, YYYY-MM-DD,\n"
    "                MM/DD/YYYY or MM/DD/YY (with --days); a date still ahead\n"
    "                is taken a year back, as the jobs take it\n"
    "  --days N      days of the range (with --from), at least 1\n"
    "  -j, --jobs J  J files at a time (default: the number of processors)\n"
    "  --json        the same facts as one JSON document\n"
    "  -q, --quiet   only the lines of the archives that are not whole\n"
    "  -v, --verbose also a line for each whole archive, and the speed\n"
    "  --progress    show the progress line even off a terminal\n"
    "  -h, --help    this text\n"
    "  --version     the version\n\n" TOOL_EXIT_HELP
    "verify exits with 1 when an archive is damaged, stale or unreadable.\n";

// "Now" as TARNZIP_TEST_NOW gives it (seconds since 1970), so that a test's
// view holds on any day; the clock without it.
int64_t StatusNow()
{
    const char* pszNow = std::getenv("TARNZIP_TEST_NOW");
    // A variable that is set but empty counts as not set.
    if (!pszNow || !*pszNow)
        return tarnzip::history::NOW;
    char* pszEnd = nullptr;
    const long long nNow = std::strtoll(pszNow, &pszEnd, 10);
    // pszEnd is left on the first character that is not part of the number. "86400" is used whole
    // and gives one day after the start of 1970, while "86400x" stops at the x and falls back to
    // the clock.
    return *pszEnd ? tarnzip::history::NOW : (int64_t)nNow;
}

// What the tool says of a query the library refuses: the group and days
// are checked before the date, as the library checks them.
std::string QueryProblem(const tarnzip::history::Query& query)
{
    // Works by elimination: it is called only once the library has refused the query as an invalid
    // argument, and the first rule broken names the cause. A group of 300 with a bad date is
    // reported as a bad group.
    if (query.group > 255)
        return "--group must be 0 to 255";
    // Days count only beside a first day; without one the caller leaves query.days alone and fills
    // forecast_days.
    if (!query.from.empty() && query.days < 1)
        return "--days must be at least 1";
    return "--from holds no valid date (YYYY-MM-DD or MM/DD/YYYY)";
}

} // namespace

// Runs both subcommands through one path: parse the options, check how they combine, fill one
// query, make one library call, then print and choose the exit code. args must hold the
// subcommand's name first; any name but "verify" runs as status.
int RunHistoryViewCommand(const ToolArgs& args)
{
    const bool bVerify = args[0] == "verify";
    CToolParser parser(bVerify ? "history verify" : "history status", bVerify ? VERIFY_USAGE : STATUS_USAGE,
                       bVerify ? VERIFY_HELP : STATUS_HELP);
    // The jobs, verbose and progress options are added for verify alone, so status does not ask
    // for them.
    CHistoryArgs view(parser, HISTORY_ARG_DAYS | HISTORY_ARG_FROM | HISTORY_ARG_JSON |
                                  (bVerify ? HISTORY_ARG_JOBS | HISTORY_ARG_VERBOSE | HISTORY_ARG_PROGRESS : 0));
    int nExit;
    // The subcommand's name is dropped before parsing. Check runs only if Parse succeeds, and
    // nExit has no value until the one that returns false has set it.
    if (!parser.Parse(ToolArgs(args.begin() + 1, args.end()), &nExit) || !view.Check(0, &nExit))
        return nExit;
    // Given tells whether an option was typed, which the value in view alone would not show.
    const bool bDays = view.Given(HISTORY_ARG_DAYS), bFrom = view.Given(HISTORY_ARG_FROM);
    if (bFrom && !bDays)
        return view.UsageError("--from needs --days");
    // A bare --days is a forecast of the compression job, which only status offers; verify needs a
    // first day to make a range of it.
    if (bVerify && bDays && !bFrom)
        return view.UsageError("--days needs --from");

    tarnzip::history::Query query;
    query.group = view.m_nGroup;
    query.now = StatusNow();
    if (bFrom) {
        query.from = view.m_from;
        query.days = view.m_nDays;
    } else {
        // Without a first day the same number is an age, not a length: "status DIR --days 30" sets
        // forecast_days to 30 and leaves query.days as Query makes it.
        query.forecast_days = view.m_nDays;
    }
    // The folder is read as the library reads it; a refusal is told in the
    // tool's words.
    auto refused = [&](const tarnzip::Error& error) {
        // Shared by both library calls. A folder that cannot be opened or a refused query ends as
        // a usage error, since the command line has to change; any other error keeps the library's
        // own text and counts as a failed run.
        if (error.kind() == tarnzip::ErrorKind::open_source) {
            ToolError(DisplayName(view.m_folder) + ": the folder cannot be read");
            return TOOL_EXIT_USAGE;
        }
        if (error.kind() == tarnzip::ErrorKind::invalid_argument)
            return view.UsageError(QueryProblem(query));
        ToolError(error.what());
        return TOOL_EXIT_FAILED;
    };

    if (!bVerify) {
        tarnzip::history::Status status;
        try {
            // u8path reads the name as UTF-8 on every platform; a path built from plain chars on
            // Windows would go through the system's code page.
            status = tarnzip::history::status(std::filesystem::u8path(view.m_folder), query);
        } catch (const tarnzip::Error& error) {
            return refused(error);
        }
        // JSON is tested first, so --json with -q still writes the full document.
        if (view.m_bJson) {
            std::fputs(RenderHistoryStatusJson(status).c_str(), stdout);
        } else {
            if (!view.m_bQuiet) {
                const char* pszNoColour = std::getenv("NO_COLOR");
                // The terminal is asked for colour only if NO_COLOR is unset or empty, so
                // otherwise its mode is not touched. Any text turns colours off, even NO_COLOR=0.
                const bool bColour = !(pszNoColour && *pszNoColour) && TzEnableTerminalColour(stdout);
                std::fputs(RenderHistoryCalendar(status, bColour).c_str(), stdout);
                std::fputs("\n", stdout);
            }
            std::fputs(RenderHistoryTotals(status).c_str(), stdout);
        }
        // Missing or damaged days do not change the exit code: status reports them and still
        // succeeds.
        return TOOL_EXIT_OK;
    }

    tarnzip::Options options;
    options.threads = (unsigned)view.m_nJobs;
    // Quiet is tested first and so wins over --progress.
    CProgressLine line(view.m_bQuiet ? PROGRESS_NEVER : view.m_bProgress ? PROGRESS_ALWAYS : PROGRESS_AUTO);
    line.Start("history verify", 0);
    // Files done of all files, from whichever thread finished one; the
    // verification calls one at a time.
    const auto onProgress = [&line](size_t nDone, size_t nFiles, std::uint64_t nBytes) {
        // Holds line by reference, which is sound because line outlives the verify call below.
        line.UpdateFiles((unsigned)nDone, (unsigned)nFiles, nBytes);
    };
    std::vector<tarnzip::history::VerifyResult> results;
    // A steady clock, so that a change of the system time during a long run cannot distort the
    // speed. Only the verification is timed, not the rendering.
    const auto start = std::chrono::steady_clock::now();
    try {
        results = tarnzip::history::verify(std::filesystem::u8path(view.m_folder), query, options, {}, onProgress);
    } catch (const tarnzip::Error& error) {
        // The progress line is ended before the message is written, so that the two do not share a
        // line; the successful path does the same before its report.
        line.Finish();
        return refused(error);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    line.Finish();
    if (view.m_bJson) {
        std::fputs(RenderVerifyJson(results).c_str(), stdout);
    } else {
        // Quiet wins over verbose here too: -qv prints the problem lines only.
        const VerifyDetail nDetail = view.m_bQuiet     ? VERIFY_PROBLEMS
                                     : view.m_bVerbose ? VERIFY_EVERY_ARCHIVE
                                                       : VERIFY_PROBLEMS_AND_SUMMARY;
        std::fputs(RenderVerifyReport(results, nDetail, elapsed.count()).c_str(), stdout);
    }
    // Taken from the results and not from the text, so the exit code is the same for JSON, quiet
    // and verbose runs. With no archives in the range the list is empty, any_of gives false and
    // the run succeeds.
    const bool bProblems = std::any_of(results.begin(), results.end(), [](const tarnzip::history::VerifyResult& r) {
        return r.state != tarnzip::history::VerifyResult::whole;
    });
    return bProblems ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}
