// tarnzip history compress and tarnzip history expand: the plug-in's two
// batch jobs on a history folder, with a line per file and a summary. The
// tool checks the parameters before the job runs, more strictly than the
// plug-in's own rules (which stay as they are).
#include "cli/HistoryArgs.h"
#include "cli/HistoryViewCommand.h"
#include "cli/ProgressLine.h"
#include "cli/ToolCommand.h"
#include "cli/ToolOutput.h"
#include "cli/ToolParser.h"
#include "history/HistoryJobs.h"
#include "history/HistoryNames.h"
#include "history/HistoryPlan.h"
#include "history/ParallelHistory.h"
#include "platform/File.h"
#include "platform/FileSearch.h"
#include "platform/LocalTime.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

const char HISTORY_USAGE[] =
    "usage: tarnzip history compress DIR --days N [--group G] [-j J] [-qv] [--progress] [--dry-run]\n"
    "       tarnzip history expand DIR --from DATE --days N [--group G] [-j J] [-qv] [--progress]\n"
    "                                [--dry-run]\n"
    "       tarnzip history status|verify DIR ... (see tarnzip history status --help)\n";
const char HISTORY_HELP[] =
    "compress: every history file GGYYMMDD.hst in DIR dated more than N days\n"
    "  before now is compressed into GGYYMMDD.hsz, and the history file is\n"
    "  deleted once the compressed file is complete. A date in the future is\n"
    "  taken as the same day a year earlier. Today's file is never compressed.\n"
    "expand: for N days from the given date, every GGYYMMDD.hsz of the day is\n"
    "  expanded into GGYYMMDD.hst unless that is there already; the .hsz\n"
    "  files stay. The job stops at the first day without any .hsz file.\n\n"
    "  --days N      minimum age in days (compress), number of days (expand); at least 1\n"
    "  --from DATE   first day of the range (expand): a real calendar date,\n"
    "                YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY (a two-digit year 70-99 is\n"
    "                19xx, 00-69 20xx); a date still ahead is taken a year back, as\n"
    "                the jobs take it, and the tool says so\n"
    "  --group G     only files of group G, 0 to 255, written as the file names show\n"
    "                it (0A, 0x0A) or in decimal (10): a G with a letter A-F or 0x\n"
    "                is hexadecimal, digits alone are decimal; all groups when left out\n"
    "  -j, --jobs J  J files at a time (default: the number of processors);\n"
    "                the same files, results and lines as one at a time\n"
    "  -q, --quiet   print only failures and why a job stopped (and not the\n"
    "                line that says which group and days the job takes)\n"
    "  -v, --verbose also print the summary's speed\n"
    "  --progress    show the progress line even off a terminal\n"
    "  --dry-run     print the lines of the files the job would write, replace,\n"
    "                delete and skip (and why), and touch nothing; the job that\n"
    "                follows on an unchanged folder does the same\n"
    "  -h, --help    this text\n"
    "  --version     the version\n\n" TOOL_EXIT_HELP;

std::string IsoText(const HistoryDate& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", date.nYear, date.nMonth, date.nDay);
    return sz;
}

HistoryDate DateOf(int64_t t)
{
    HistoryDate date;
    TzDateTime local;
    if (TzLocalTime(t, &local)) {
        date.nYear = local.nYear;
        date.nMonth = local.nMonth;
        date.nDay = local.nDay;
    }
    return date;
}

// The first day of an expand job as the job takes it (a date still ahead
// is the same day a year earlier): its midnight and its date.
bool ResolveFirstDay(const WCHAR* pszStartDate, int64_t* pTime, HistoryDate* pDate)
{
    HistoryDate date;
    int64_t t;
    if (!DateFromText(pszStartDate, &date) || !LocalMidnight(date, TzCurrentTime(), &t))
        return false;
    if (pTime)
        *pTime = t;
    if (pDate)
        *pDate = DateOf(t);
    return true;
}

// What the job takes, as it resolves the options: "group 10 (files 0A*)"
// or every group; for expand the first day it uses, which for a date still
// ahead is the same day a year earlier.
std::string JobScopeText(bool bCompress, int nGroup, const WCHAR* pszStartDate, int nDays)
{
    char sz[64];
    if (nGroup >= 0)
        std::snprintf(sz, sizeof sz, "group %d (files %02X*)", nGroup, (unsigned)nGroup);
    else
        std::snprintf(sz, sizeof sz, "every group (files ????????.%s)", bCompress ? "hst" : "hsz");
    std::string text = sz;
    if (bCompress)
        return text + ", files older than " + std::to_string(nDays) + (nDays == 1 ? " day" : " days");
    HistoryDate date, used;
    if (!DateFromText(pszStartDate, &date) || !ResolveFirstDay(pszStartDate, nullptr, &used))
        return text;
    text += ", " + std::to_string(nDays) + (nDays == 1 ? " day" : " days") + " from " + IsoText(used);
    if (used.nYear != date.nYear)
        text += " (" + IsoText(date) + " is still ahead: the job takes the same day a year earlier)";
    return text;
}

// The files the search sees for the job: what "files done of files" counts.
unsigned CountFiles(const std::string& folder, bool bCompress)
{
    CFileSearch search;
    TzString pattern = TzFromUtf8(folder);
    if (!pattern.empty() && pattern.back() != TZ_PATH_SEPARATOR)
        pattern += TZ_PATH_SEPARATOR;
    pattern += bCompress ? TZTEXT("*.hst") : TZTEXT("*.hsz");
    unsigned nFiles = 0;
    for (BOOL b = search.FindFirst(pattern.c_str()); b; b = search.FindNext())
        ++nFiles;
    return nFiles;
}

class CToolObserver : public CHistoryObserver {
public:
    CToolObserver(bool bCompress, bool bQuiet, int nDays, CProgressLine& line, unsigned nFiles,
                  const std::string& folder, const WCHAR* pszStartDate)
        : m_bCompress(bCompress), m_bQuiet(bQuiet), m_nDays(nDays), m_line(line), m_nFiles(nFiles), m_folder(folder)
    {
        if (!bCompress)
            m_bRange = ResolveFirstDay(pszStartDate, &m_tFirst, nullptr);
        m_line.Start(bCompress ? "history compress" : "history expand", 0);
    }

    void OnFile(const HistoryFileEvent& event) override
    {
        m_line.Finish();
        const std::string name = DisplayName(TzString(event.pszName));
        Print(event, name);
        ++m_nHandled;
        m_line.UpdateFiles(m_nHandled, m_nFiles, m_nBytesIn);
    }

    void Print(const HistoryFileEvent& event, const std::string& name)
    {
        switch (event.nOutcome) {
        case HISTORY_DONE:
            if (event.bRehearsed) {
                PrintRehearsed(event, name);
                break;
            }
            ++m_nDone;
            m_nBytesIn += event.pResult->nSourceBytes;
            m_nBytesOut += event.pResult->nTargetBytes;
            if (!m_bQuiet)
                std::printf("%-10s %s -> %s (%llu -> %llu bytes)\n", m_bCompress ? "compressed" : "expanded",
                            name.c_str(), DisplayName(BaseName(event.pszTarget)).c_str(),
                            (unsigned long long)event.pResult->nSourceBytes,
                            (unsigned long long)event.pResult->nTargetBytes);
            if (event.lDeleteError) {
                ++m_nFailed;
                std::fprintf(stderr, "%-10s %s: compressed, but the history file could not be deleted: %s\n", "failed",
                             name.c_str(), TzOsErrorText(event.lDeleteError).c_str());
            }
            break;
        case HISTORY_SKIPPED:
            ++m_nSkipped;
            if (!m_bQuiet)
                std::printf("%-10s %s: %s\n", "skipped", name.c_str(), SkipText(event.nSkip).c_str());
            break;
        case HISTORY_FAILED: {
            ++m_nFailed;
            if (event.nKeep != HISTORY_KEEP_NONE) {
                std::fprintf(stderr, "%-10s %s: %s\n", "failed", name.c_str(),
                             TzToUtf8(HistoryKeepText(event.nKeep)).c_str());
                break;
            }
            const TranscodeResult& result = *event.pResult;
            std::fflush(stdout);
            std::fprintf(stderr, "%-10s %s: %s %s (left as it was)\n", "failed", name.c_str(),
                         FailureText(result).c_str(), DisplayName(result.strPath).c_str());
            break;
        }
        }
    }

    // What the job would do with the file, in the words of its own line.
    void PrintRehearsed(const HistoryFileEvent& event, const std::string& name)
    {
        ++m_nDone;
        m_nBytesIn += event.pResult->nSourceBytes;
        if (m_bQuiet)
            return;
        std::string text = DisplayName(BaseName(event.pszTarget)) + " (" + std::to_string(event.pResult->nSourceBytes) +
                           " bytes)";
        if (event.bArchiveSame)
            text += ", the archive there holds its data:";
        else if (event.bReplaces)
            text += ", replacing the archive there,";
        else if (m_bCompress)
            text += ",";
        if (m_bCompress)
            text += (event.bArchiveSame ? " only delete " : " then delete ") + name;
        std::printf("%-10s %s -> %s\n", m_bCompress ? "compress" : "expand", name.c_str(), text.c_str());
    }

    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        m_line.Finish();
        m_nStop = nReason;
        m_bStopped = true;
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
            text = EmptyDayText(detail);
            break;
        case HISTORY_STOP_YEAR:
            text = "the range reaches a year that history file names cannot hold";
            break;
        }
        ToolError("stopped: " + text);
    }

    void PrintSummary(double dSeconds, bool bVerbose) const
    {
        m_line.Finish();
        if (m_bQuiet)
            return;
        if (m_bDryRun) {
            std::printf("dry run: %u to %s, %u skipped, %u failed; %llu bytes in; nothing was touched\n", m_nDone,
                        m_bCompress ? "compress" : "expand", m_nSkipped, m_nFailed, (unsigned long long)m_nBytesIn);
            return;
        }
        std::printf("%u %s, %u skipped, %u failed; %llu bytes in, %llu bytes out; %.2f s", m_nDone,
                    m_bCompress ? "compressed" : "expanded", m_nSkipped, m_nFailed, (unsigned long long)m_nBytesIn,
                    (unsigned long long)m_nBytesOut, dSeconds);
        if (bVerbose)
            std::printf(", %.1f MB/s", dSeconds > 0 ? (double)m_nBytesIn / dSeconds / 1e6 : 0.0);
        std::printf("\n");
    }

    unsigned m_nFailed = 0;
    bool m_bStopped = false;
    bool m_bDryRun = false;
    HistoryStopReason m_nStop = HISTORY_STOP_DAYS;

private:
    // Why an expand job stopped at a day: whether that day's history files
    // are there (the usual case near today: not compressed yet), and which
    // days of the range were not handled.
    std::string EmptyDayText(const std::string& pattern) const
    {
        std::string text = "no compressed history file matches " + pattern;
        std::string plain = pattern;
        if (plain.size() > 4)
            plain.replace(plain.size() - 4, 4, ".hst");
        TzString search = TzFromUtf8(m_folder);
        if (!search.empty() && search.back() != TZ_PATH_SEPARATOR)
            search += TZ_PATH_SEPARATOR;
        search += TzFromUtf8(plain);
        std::vector<std::string> names;
        CFileSearch files;
        for (BOOL b = files.FindFirst(search.c_str()); b; b = files.FindNext())
            names.push_back(DisplayName(TzString(files.GetFileName())));
        if (names.empty()) {
            text += ", and that day has no history file either";
        } else {
            std::sort(names.begin(), names.end());
            text += "; that day's history files are there, not compressed yet (";
            for (size_t i = 0; i < names.size() && i < 4; ++i)
                text += (i ? ", " : "") + names[i];
            if (names.size() > 4)
                text += " and " + std::to_string(names.size() - 4) + " more";
            text += ")";
        }
        // The stopping day from the pattern's YYMMDD, within the range.
        HistoryDate stop;
        if (m_bRange && pattern.size() >= 8 &&
            std::sscanf(pattern.c_str() + 2, "%2d%2d%2d", &stop.nYear, &stop.nMonth, &stop.nDay) == 3) {
            int64_t t = m_tFirst;
            for (int i = 0; i < m_nDays; ++i, t = NextHistoryDay(t)) {
                const HistoryDate day = DateOf(t);
                if (day.nYear % 100 == stop.nYear && day.nMonth == stop.nMonth && day.nDay == stop.nDay) {
                    int64_t tLast = t;
                    for (int j = i + 1; j < m_nDays; ++j)
                        tLast = NextHistoryDay(tLast);
                    const std::string first = IsoText(day), last = IsoText(DateOf(tLast));
                    return text + "; " + (first == last ? first + " was" : first + " to " + last + " were") +
                           " not handled";
                }
            }
        }
        return text + "; the remaining days were not handled";
    }

    static TzString BaseName(const WCHAR* pszPath)
    {
        const WCHAR* pszSeparator = TzStrRChr(pszPath, TZ_PATH_SEPARATOR);
        return pszSeparator ? pszSeparator + 1 : pszPath;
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
    CProgressLine& m_line;
    unsigned m_nFiles;
    std::string m_folder;
    bool m_bRange = false;
    int64_t m_tFirst = 0;
    unsigned m_nHandled = 0;
    unsigned m_nDone = 0;
    unsigned m_nSkipped = 0;
    uint64_t m_nBytesIn = 0;
    uint64_t m_nBytesOut = 0;
};

} // namespace

int RunHistoryCommand(const ToolArgs& args)
{
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "--version") {
        CToolParser parser("history", HISTORY_USAGE, HISTORY_HELP);
        if (args.empty())
            return parser.UsageError("which one: compress, expand, status or verify?");
        int nExit;
        parser.Parse(args, &nExit);
        return nExit;
    }
    const std::string action = args[0];
    if (action == "status" || action == "verify")
        return RunHistoryViewCommand(args);
    if (action != "compress" && action != "expand")
        return CToolParser("history", HISTORY_USAGE, HISTORY_HELP).UsageError("unknown action '" + action + "'");
    const bool bCompress = action == "compress";

    CToolParser parser(bCompress ? "history compress" : "history expand", HISTORY_USAGE, HISTORY_HELP);
    CHistoryArgs history(parser, HISTORY_ARG_DAYS | HISTORY_ARG_JOBS | (bCompress ? 0 : HISTORY_ARG_FROM) |
                                     HISTORY_ARG_VERBOSE | HISTORY_ARG_PROGRESS | HISTORY_ARG_DRY_RUN);
    int nExit;
    if (!parser.Parse(ToolArgs(args.begin() + 1, args.end()), &nExit) ||
        !history.Check(HISTORY_ARG_DAYS | (bCompress ? 0 : HISTORY_ARG_FROM), &nExit))
        return nExit;
    const std::string& folder = history.m_folder;
    const std::string& from = history.m_from;
    const int nDays = history.m_nDays;
    const int nJobs = history.m_nJobs ? history.m_nJobs : (int)TzProcessorCount();
    const bool bQuiet = history.m_bQuiet;

    // The same fields, and the same limits, as the plug-in's job record.
    WCHAR szPath[HISTORY_PATH_CHARS];
    WCHAR szStartDate[HISTORY_DATE_CHARS];
    if (!TzStrCopy(szPath, HISTORY_PATH_CHARS, TzFromUtf8(folder).c_str()))
        return history.UsageError("the folder's path is longer than 511 characters");
    if (!TzStrCopy(szStartDate, HISTORY_DATE_CHARS, TzFromUtf8(from).c_str()))
        return history.UsageError("the date is longer than 63 characters");
    HistoryJobRecord job;
    job.pszPath = szPath;
    job.nPathChars = HISTORY_PATH_CHARS;
    job.pszStartDate = szStartDate;
    job.nGroup = history.m_nGroup;
    job.nDays = nDays;

    if (!bQuiet)
        std::printf("%s\n", JobScopeText(bCompress, history.m_nGroup, szStartDate, nDays).c_str());

    CProgressLine line(bQuiet ? PROGRESS_NEVER : history.m_bProgress ? PROGRESS_ALWAYS : PROGRESS_AUTO);
    CToolObserver observer(bCompress, bQuiet, nDays, line, bCompress ? CountFiles(folder, true) : 0, folder,
                           szStartDate);
    const auto start = std::chrono::steady_clock::now();
    HistoryJobResult nResult;
    if (history.m_bDryRun) {
        // The job's own first pass, which touches nothing.
        observer.m_bDryRun = true;
        const HistoryJobPlan plan = bCompress ? PlanAgedHistory(job) : PlanHistoryRange(job);
        ReportHistoryPlan(plan, &observer);
        nResult = plan.nResult;
    } else {
        nResult = bCompress ? CompressAgedHistoryParallel(job, &observer, (UINT)nJobs)
                            : DecompressHistoryRangeParallel(job, &observer, (UINT)nJobs);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    observer.PrintSummary(elapsed.count(), history.m_bVerbose);
    if (observer.m_nFailed)
        return TOOL_EXIT_FAILED;
    if (nResult != HISTORY_JOB_STOPPED)
        return TOOL_EXIT_OK;
    // The tool has checked the parameters: what is left is a day without
    // files (or a range beyond the years the names hold).
    return observer.m_bStopped && (observer.m_nStop == HISTORY_STOP_DAY_EMPTY || observer.m_nStop == HISTORY_STOP_YEAR)
               ? TOOL_EXIT_STOPPED
               : TOOL_EXIT_USAGE;
}
