// tarnzip history compress and tarnzip history expand: the plug-in's two
// batch jobs on a history folder, with a line per file and a summary.
#include "cli/HistoryViewCommand.h"
#include "cli/ToolCommand.h"
#include "history/HistoryJobs.h"
#include "history/ParallelHistory.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const char HISTORY_USAGE[] = "usage: tarnzip history compress DIR --days N [--group G] [--jobs J] [-q]\n"
                             "       tarnzip history expand DIR --from MM/DD/YYYY --days N [--group G] [-q]\n";

void PrintHelp()
{
    std::printf(
        "%s\n"
        "compress: every history file GGYYMMDD.hst in DIR dated more than N days\n"
        "  before now is compressed into GGYYMMDD.hsz, and the history file is\n"
        "  deleted once the compressed file is complete. A date in the future is\n"
        "  taken as the same day a year earlier. Today's file is never compressed.\n"
        "expand: for N days from the given date, every GGYYMMDD.hsz of the day is\n"
        "  expanded into GGYYMMDD.hst unless that is there already; the .hsz\n"
        "  files stay. The job stops at the first day without any .hsz file.\n"
        "  The date is month/day/year; a two-digit year 70-99 is 19xx, 00-69 20xx.\n\n"
        "  --days N      minimum age in days (compress), number of days (expand); at least 1\n"
        "  --from DATE   first day of the range (expand)\n"
        "  --group G     only files of group G, 0 to 255 (decimal or 0x..; group 10 is\n"
        "                the files 0A......); all groups when left out\n"
        "  -j, --jobs J  compress: J files at a time (default: the number of processors);\n"
        "                the same files, results and lines as one at a time\n"
        "  -q, --quiet   print only failures and why a job stopped\n\n"
        "Exit status: 0 done, 1 a file failed (it was left as it was), 2 usage,\n"
        "3 stopped (bad parameters, or a day of the range without .hsz files).\n",
        HISTORY_USAGE);
}

int UsageError(const std::string& text)
{
    ToolError(text);
    std::fputs(HISTORY_USAGE, stderr);
    return TOOL_EXIT_USAGE;
}

class CToolObserver : public CHistoryObserver {
public:
    CToolObserver(bool bCompress, bool bQuiet, int nDays) : m_bCompress(bCompress), m_bQuiet(bQuiet), m_nDays(nDays)
    {
    }

    void OnFile(const HistoryFileEvent& event) override
    {
        const std::string name = TzToUtf8(event.pszName);
        switch (event.nOutcome) {
        case HISTORY_DONE:
            ++m_nDone;
            m_nBytesIn += event.pResult->nSourceBytes;
            m_nBytesOut += event.pResult->nTargetBytes;
            if (!m_bQuiet)
                std::printf("%-10s %s -> %s (%llu -> %llu bytes)\n", m_bCompress ? "compressed" : "expanded",
                            name.c_str(), BaseName(event.pszTarget).c_str(),
                            (unsigned long long)event.pResult->nSourceBytes,
                            (unsigned long long)event.pResult->nTargetBytes);
            if (event.lDeleteError) {
                ++m_nFailed;
                std::fprintf(stderr, "%-10s %s: compressed, but the history file could not be deleted: %s\n",
                             "failed", name.c_str(), TzOsErrorText(event.lDeleteError).c_str());
            }
            break;
        case HISTORY_SKIPPED:
            ++m_nSkipped;
            if (!m_bQuiet)
                std::printf("%-10s %s: %s\n", "skipped", name.c_str(), SkipText(event.nSkip).c_str());
            break;
        case HISTORY_FAILED: {
            ++m_nFailed;
            const TranscodeResult& result = *event.pResult;
            std::string text = TzToUtf8(TranscodeMessage(result.nFailure)) + " " + TzToUtf8(result.strPath);
            if (result.lOsError)
                text += ": " + TzOsErrorText(result.lOsError);
            std::fprintf(stderr, "%-10s %s: %s (left as it was)\n", "failed", name.c_str(), text.c_str());
            break;
        }
        }
    }

    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        const std::string detail = TzToUtf8(pszDetail);
        std::string text;
        switch (nReason) {
        case HISTORY_STOP_DAYS:
            text = "--days must be at least 1, not " + detail;
            break;
        case HISTORY_STOP_GROUP:
            text = "the group must be 0 to 255, not " + detail;
            break;
        case HISTORY_STOP_FOLDER:
            text = "unusable folder '" + detail + "'";
            break;
        case HISTORY_STOP_DATE_SHORT:
            text = "the date '" + detail + "' is too short: write it as MM/DD/YYYY or MM/DD/YY";
            break;
        case HISTORY_STOP_DATE_INVALID:
            text = "'" + detail + "' holds no valid date (MM/DD/YYYY)";
            break;
        case HISTORY_STOP_DAY_EMPTY:
            text = "no compressed history file matches " + detail + "; the remaining days were not handled";
            break;
        case HISTORY_STOP_YEAR:
            text = "the range reaches a year that history file names cannot hold";
            break;
        }
        ToolError("stopped: " + text);
    }

    void PrintSummary(double dSeconds) const
    {
        if (m_bQuiet)
            return;
        std::printf("%u %s, %u skipped, %u failed; %llu bytes in, %llu bytes out; %.2f s\n", m_nDone,
                    m_bCompress ? "compressed" : "expanded", m_nSkipped, m_nFailed,
                    (unsigned long long)m_nBytesIn, (unsigned long long)m_nBytesOut, dSeconds);
    }

    unsigned m_nFailed = 0;

private:
    static std::string BaseName(const WCHAR* pszPath)
    {
        std::string path = TzToUtf8(pszPath);
        size_t nSlash = path.find_last_of("/\\");
        return nSlash == std::string::npos ? path : path.substr(nSlash + 1);
    }

    std::string SkipText(HistorySkipReason nSkip) const
    {
        switch (nSkip) {
        case HISTORY_SKIP_EXTENSION:
            return m_bCompress ? "the extension is not exactly \".hst\"" : "the extension is not exactly \".hsz\"";
        case HISTORY_SKIP_NO_DATE:
            return "no valid date in the name";
        case HISTORY_SKIP_TOO_RECENT:
            return "not older than " + std::to_string(m_nDays) + (m_nDays == 1 ? " day" : " days");
        case HISTORY_SKIP_LIVE:
            return "dated today or tomorrow";
        case HISTORY_SKIP_EXISTS:
            return "the history file is there already";
        case HISTORY_SKIP_NONE:
            break;
        }
        return "";
    }

    bool m_bCompress;
    bool m_bQuiet;
    int m_nDays;
    unsigned m_nDone = 0;
    unsigned m_nSkipped = 0;
    uint64_t m_nBytesIn = 0;
    uint64_t m_nBytesOut = 0;
};

} // namespace

int RunHistoryCommand(const ToolArgs& args)
{
    if (args.empty())
        return UsageError("history: compress or expand?");
    if (IsHelpFlag(args[0])) {
        PrintHelp();
        return TOOL_EXIT_OK;
    }
    const std::string action = args[0];
    if (action == "status" || action == "verify")
        return RunHistoryViewCommand(args);
    if (action != "compress" && action != "expand")
        return UsageError("history: unknown action '" + action + "'");
    const bool bCompress = action == "compress";

    std::string folder, from;
    int nDays = 0, nGroup = -1, nJobs = (int)TzProcessorCount();
    bool bDays = false, bFrom = false, bQuiet = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool bHasValue = i + 1 < args.size();
        if (IsHelpFlag(arg)) {
            PrintHelp();
            return TOOL_EXIT_OK;
        } else if (arg == "-q" || arg == "--quiet") {
            bQuiet = true;
        } else if (arg == "--days" || arg == "--group") {
            int* pValue = arg == "--days" ? &nDays : &nGroup;
            if (!bHasValue || !ParseToolNumber(args[i + 1], pValue))
                return UsageError(arg + " needs a whole number");
            bDays |= arg == "--days";
            ++i;
        } else if ((arg == "--jobs" || arg == "-j") && bCompress) {
            if (!bHasValue || !ParseToolNumber(args[i + 1], &nJobs) || nJobs < 1)
                return UsageError(arg + " needs a number of files, at least 1");
            ++i;
        } else if (arg == "--from" && !bCompress) {
            if (!bHasValue)
                return UsageError("--from needs a date (MM/DD/YYYY)");
            from = args[++i];
            bFrom = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return UsageError("one folder only");
        }
    }
    if (folder.empty() || !bDays || (!bCompress && !bFrom))
        return UsageError(bCompress ? "history compress needs DIR and --days" : "history expand needs DIR, --from and --days");
    if (nGroup < -1 || nGroup > 255)
        return UsageError("--group must be 0 to 255");
    if (!TzIsDirectory(TzFromUtf8(folder).c_str())) {
        ToolError(folder + ": not a folder");
        return TOOL_EXIT_FAILED;
    }

    // The same fields, and the same limits, as the plug-in's job record.
    WCHAR szPath[HISTORY_PATH_CHARS];
    WCHAR szStartDate[HISTORY_DATE_CHARS];
    if (!TzStrCopy(szPath, HISTORY_PATH_CHARS, TzFromUtf8(folder).c_str()))
        return UsageError("the folder's path is longer than 511 characters");
    if (!TzStrCopy(szStartDate, HISTORY_DATE_CHARS, TzFromUtf8(from).c_str()))
        return UsageError("the date is longer than 63 characters");
    HistoryJobRecord job;
    job.pszPath = szPath;
    job.nPathChars = HISTORY_PATH_CHARS;
    job.pszStartDate = szStartDate;
    job.nGroup = nGroup;
    job.nDays = nDays;

    CToolObserver observer(bCompress, bQuiet, nDays);
    const auto start = std::chrono::steady_clock::now();
    const HistoryJobResult nResult = bCompress ? CompressAgedHistoryParallel(job, &observer, (UINT)nJobs)
                                               : DecompressHistoryRange(job, &observer);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    observer.PrintSummary(elapsed.count());
    if (observer.m_nFailed)
        return TOOL_EXIT_FAILED;
    return nResult == HISTORY_JOB_STOPPED ? TOOL_EXIT_STOPPED : TOOL_EXIT_OK;
}
