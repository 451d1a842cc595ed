// tarnzip history status DIR: what the folder holds, per group and day.
// tarnzip history verify DIR: every compressed history file tested, and
// compared with its history file where that is there too.
#include "cli/HistoryViewCommand.h"

#include "cli/HistoryStatusView.h"
#include "cli/HistoryVerifyView.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const char HISTORY_VIEW_USAGE[] =
    "usage: tarnzip history status DIR [--group G] [--from MM/DD/YYYY --days N | --days N] [--json]\n"
    "       tarnzip history verify DIR [--group G] [--from MM/DD/YYYY --days N] [--jobs J] [--json]\n";

void PrintHelp(bool bVerify)
{
    std::printf("%s\n", HISTORY_VIEW_USAGE);
    if (!bVerify)
        std::printf(
            "status: a calendar per group of what DIR holds for each day, by the jobs'\n"
            "  own rules: '.' compressed (GGYYMMDD.hsz only), 'o' plain (.hst only),\n"
            "  '=' both, '*' today's history file, 'X' missing; names that the jobs\n"
            "  cannot date or leave alone ('?') are listed below their group. Then\n"
            "  the totals: days of each state, bytes, the average archive against the\n"
            "  average history file, the oldest plain day and the newest archive.\n"
            "  The range runs from the oldest day found to today, or for N days from\n"
            "  --from. --days without --from tells what tonight's 'history compress\n"
            "  --days N' would take. Colours on a terminal unless NO_COLOR is set.\n\n");
    else
        std::printf("verify: tests every compressed history file of the range through to the\n"
                    "  end of its data; where the day's history file is there too, expands the\n"
                    "  archive in memory and compares: one that differs is stale (made before\n"
                    "  the history file last changed). Each file is read once.\n\n"
                    "  -j, --jobs J  J files at a time (default: the number of processors)\n");
    std::printf("  --group G     only group G, 0 to 255 (decimal or 0x..)\n"
                "  --from DATE   first day of the range, month/day/year\n"
                "  --days N      days of the range (with --from), at least 1\n"
                "  --json        the same facts as JSON\n\n"
                "Exit status: 0 done%s, 2 usage or no such folder.\n",
                bVerify ? ", 1 an archive is damaged, stale or unreadable" : "");
}

int UsageError(const std::string& text)
{
    ToolError(text);
    std::fputs(HISTORY_VIEW_USAGE, stderr);
    return TOOL_EXIT_USAGE;
}

struct ViewArgs {
    std::string folder;
    std::string from;
    int nGroup = -1;
    int nDays = 0;
    int nJobs = 0;
    bool bDays = false;
    bool bFrom = false;
    bool bJobs = false;
    bool bJson = false;
};

// A usage error's text, or empty.
std::string ParseViewArgs(const ToolArgs& args, bool bVerify, ViewArgs* pArgs, bool* pbHelp)
{
    ViewArgs& view = *pArgs;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool bHasValue = i + 1 < args.size();
        if (IsHelpFlag(arg)) {
            *pbHelp = true;
            return "";
        } else if (arg == "--json") {
            view.bJson = true;
        } else if (arg == "--group" || arg == "--days" || (bVerify && (arg == "--jobs" || arg == "-j"))) {
            int* pValue = arg == "--group" ? &view.nGroup : arg == "--days" ? &view.nDays : &view.nJobs;
            if (!bHasValue || !ParseToolNumber(args[++i], pValue))
                return arg + " needs a whole number";
            view.bDays |= arg == "--days";
            view.bJobs |= pValue == &view.nJobs;
        } else if (arg == "--from") {
            if (!bHasValue)
                return "--from needs a date (MM/DD/YYYY)";
            view.from = args[++i];
            view.bFrom = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (view.folder.empty()) {
            view.folder = arg;
        } else {
            return "one folder only";
        }
    }
    if (view.folder.empty())
        return "history " + args[0] + " needs DIR";
    if (view.nGroup < -1 || view.nGroup > 255)
        return "--group must be 0 to 255";
    if (view.bDays && view.nDays < 1)
        return "--days must be at least 1";
    if (view.bFrom && !view.bDays)
        return "--from needs --days";
    if (bVerify && view.bDays && !view.bFrom)
        return "--days needs --from";
    if (view.bJobs && view.nJobs < 1)
        return "--jobs needs a number of files, at least 1";
    return "";
}

const char* ScanProblem(HistoryScanResult nResult)
{
    switch (nResult) {
    case HISTORY_SCAN_OK:
        return "";
    case HISTORY_SCAN_FOLDER:
        return "the folder cannot be read";
    case HISTORY_SCAN_GROUP:
        return "--group must be 0 to 255";
    case HISTORY_SCAN_DATE:
        return "--from holds no valid date (MM/DD/YYYY)";
    case HISTORY_SCAN_DAYS:
        return "--days must be at least 1";
    }
    return "";
}

// One line on the terminal, rewritten at most ten times a second.
struct VerifyProgress {
    std::chrono::steady_clock::time_point last;
    bool bShown = false;

    static void Report(size_t nDone, size_t nTotal, uint64_t nBytes, void* pContext)
    {
        VerifyProgress& self = *static_cast<VerifyProgress*>(pContext);
        const auto now = std::chrono::steady_clock::now();
        if (nDone < nTotal && self.bShown && now - self.last < std::chrono::milliseconds(100))
            return;
        self.last = now;
        self.bShown = true;
        std::fprintf(stderr, "\rverify: %zu/%zu archives, %llu MiB read ", nDone, nTotal,
                     (unsigned long long)(nBytes >> 20));
        std::fflush(stderr);
    }
    void Clear() const
    {
        if (bShown)
            std::fprintf(stderr, "\r%60s\r", "");
    }
};

} // namespace

int RunHistoryViewCommand(const ToolArgs& args)
{
    const bool bVerify = args[0] == "verify";
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--version") {
            std::printf("%s\n", TOOL_VERSION);
            return TOOL_EXIT_OK;
        }
    }
    ViewArgs view;
    bool bHelp = false;
    const std::string problem = ParseViewArgs(args, bVerify, &view, &bHelp);
    if (bHelp) {
        PrintHelp(bVerify);
        return TOOL_EXIT_OK;
    }
    if (!problem.empty())
        return UsageError(problem);
    const TzString folder = TzFromUtf8(view.folder);
    if (!TzIsDirectory(folder.c_str()))
        return UsageError(view.folder + ": not a folder");

    const TzString from = TzFromUtf8(view.from);
    HistoryFolderOptions options;
    options.nGroup = view.nGroup;
    if (view.bFrom) {
        options.pszFrom = from.c_str();
        options.nRangeDays = view.nDays;
    } else {
        options.nJobDays = view.nDays;
    }
    CHistoryFolder history;
    const HistoryScanResult nScan = history.Scan(folder.c_str(), options);
    if (nScan == HISTORY_SCAN_FOLDER) {
        ToolError(view.folder + ": " + ScanProblem(nScan));
        return TOOL_EXIT_USAGE;
    }
    if (nScan != HISTORY_SCAN_OK)
        return UsageError(ScanProblem(nScan));

    if (!bVerify) {
        if (view.bJson) {
            std::fputs(RenderHistoryStatusJson(history).c_str(), stdout);
        } else {
            const char* pszNoColour = std::getenv("NO_COLOR");
            const bool bColour = !(pszNoColour && *pszNoColour) && TzEnableTerminalColour(stdout);
            std::fputs(RenderHistoryCalendar(history, bColour).c_str(), stdout);
            std::fputs("\n", stdout);
            std::fputs(RenderHistoryTotals(history).c_str(), stdout);
        }
        return TOOL_EXIT_OK;
    }

    std::vector<HistoryVerifyItem> items = PlanHistoryVerify(history);
    HistoryVerifyOptions verify;
    verify.nJobs = (UINT)view.nJobs;
    VerifyProgress progress;
    if (TzIsTerminal(stderr)) {
        verify.pfnProgress = VerifyProgress::Report;
        verify.pProgressContext = &progress;
    }
    const size_t nProblems = RunHistoryVerify(folder.c_str(), items, verify);
    progress.Clear();
    std::fputs((view.bJson ? RenderVerifyJson(items) : RenderVerifyReport(items)).c_str(), stdout);
    return nProblems ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}
