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
#include "platform/File.h"
#include "platform/FileSearch.h"
#include "platform/System.h"

#include <tarnzip/history.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Shared by both jobs and by the errors raised before an action is known.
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

namespace history = tarnzip::history;

// The job record's capacities, terminator included: the tool takes the
// plug-in's limits.
constexpr size_t HISTORY_PATH_CHARS = 512;
// The checks refuse a length equal to these limits, which leaves room for the terminator.
constexpr size_t HISTORY_DATE_CHARS = 64;

// What the job takes, as it resolves the options: "group 10 (files 0A*)"
// or every group; for expand the first day it uses, which for a date still
// ahead is the same day a year earlier.
std::string JobScopeText(bool bCompress, const history::Job& job)
{
    char sz[64];
    if (job.group >= 0)
        std::snprintf(sz, sizeof sz, "group %d (files %02X*)", job.group, (unsigned)job.group);
    else
        std::snprintf(sz, sizeof sz, "every group (files ????????.%s)", bCompress ? "hst" : "hsz");
    std::string text = sz;
    const int nDays = job.days;
    if (bCompress)
        return text + ", files older than " + std::to_string(nDays) + (nDays == 1 ? " day" : " days");
    // The library resolves the first day itself, so the line shows what the job will take and not
    // merely what was typed. A copy with days set to 1 is enough to learn it, without listing the
    // whole range.
    const std::optional<history::Date> date = history::job_date(job.from);
    history::Job first = job;
    first.days = 1;
    const std::vector<history::Date> days = history::expand_days(first);
    // Without a date or a resolved day the text ends after the group; front() below needs at least
    // one element.
    if (!date || days.empty())
        return text;
    const history::Date& used = days.front();
    text += ", " + std::to_string(nDays) + (nDays == 1 ? " day" : " days") + " from " + history::iso_date(used);
    // The years differ only when the library moved the date: a day typed for next year and
    // resolved to this year gets the explanation in brackets.
    if (used.year != date->year)
        text += " (" + history::iso_date(*date) + " is still ahead: the job takes the same day a year earlier)";
    return text;
}

// The files the search sees for the job: what "files done of files" counts.
unsigned CountFiles(const std::string& folder, bool bCompress)
{
    // Taken before the job starts, since compressing deletes .hst files and a later count would
    // shrink while the job runs. The separator is added only where the folder does not end in one.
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

// Turns the job's results into console lines and counters. RunHistoryCommand passes each file to
// OnFile, then calls OnStop if the job ended early, and PrintSummary last. After that it reads
// m_nFailed and m_nStop to choose the exit code, so the counters are kept up even when quiet mode
// prints nothing.
class CToolObserver {
public:
    CToolObserver(bool bCompress, bool bQuiet, const history::Job& job, CProgressLine& line, unsigned nFiles,
                  const std::string& folder)
        : m_bCompress(bCompress), m_bQuiet(bQuiet), m_nDays(job.days), m_line(line), m_nFiles(nFiles), m_folder(folder)
    {
        // Kept for EmptyDayText, which names the days left over; a compress job has no such range.
        if (!bCompress)
            m_range = history::expand_days(job);
        m_line.Start(bCompress ? "history compress" : "history expand", 0);
    }

    // Ends the progress line before printing and updates it afterwards, so that a file's line does
    // not run into it. The counters are changed without a lock, so calls must not overlap, however
    // many threads the job uses.
    void OnFile(const history::FileResult& file)
    {
        m_line.Finish();
        const std::string name = DisplayName(file.name);
        Print(file, name);
        // Counts skipped and failed files too, unlike m_nDone, because it measures how far the job
        // has come.
        ++m_nHandled;
        m_line.UpdateFiles(m_nHandled, m_nFiles, m_nBytesIn);
    }

    void Print(const history::FileResult& file, const std::string& name)
    {
        switch (file.outcome) {
        case history::Outcome::done:
            // A rehearsed file leaves the case here and is counted in PrintRehearsed; falling
            // through would count it twice and report it as written.
            if (file.rehearsed) {
                PrintRehearsed(file, name);
                break;
            }
            ++m_nDone;
            m_nBytesIn += file.source_size;
            m_nBytesOut += file.target_size;
            if (!m_bQuiet)
                std::printf("%-10s %s -> %s (%llu -> %llu bytes)\n", m_bCompress ? "compressed" : "expanded",
                            name.c_str(), DisplayName(BaseName(file.target)).c_str(),
                            (unsigned long long)file.source_size, (unsigned long long)file.target_size);
            // The archive is complete but its source is still there, so the file counts as done
            // and as failed. One such file gives "1 compressed, 0 skipped, 1 failed", and the run
            // ends with the failure exit code.
            if (file.delete_error) {
                ++m_nFailed;
                std::fprintf(stderr, "%-10s %s: compressed, but the history file could not be deleted: %s\n", "failed",
                             name.c_str(), TzOsErrorText(file.delete_error).c_str());
            }
            break;
        case history::Outcome::skipped:
            ++m_nSkipped;
            if (!m_bQuiet)
                std::printf("%-10s %s: %s\n", "skipped", name.c_str(), SkipText(file.skip).c_str());
            break;
        case history::Outcome::failed:
            ++m_nFailed;
            // These failures carry their own message, followed by the name in kept_as if there is
            // one. The wording "left as it was" belongs to the other failures below.
            if (file.keep != history::Keep::none) {
                // The temporary strings behind the c_str() calls live until fprintf returns.
                // Moving one of these pointers into a variable first would leave it dangling.
                std::fprintf(stderr, "%-10s %s: %s%s\n", "failed", name.c_str(), file.message.c_str(),
                             file.kept_as.empty() ? "" : (": " + DisplayName(BaseName(file.kept_as))).c_str());
                break;
            }
            // stdout may be buffered while stderr usually is not; flushing keeps earlier lines
            // ahead of this one when both go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "%-10s %s: %s %s (left as it was)\n", "failed", name.c_str(), file.message.c_str(),
                         DisplayName(file.error_path).c_str());
            break;
        }
    }

    // What the job would do with the file, in the words of its own line.
    void PrintRehearsed(const history::FileResult& file, const std::string& name)
    {
        // Counts the file as the real job would, except for bytes out: nothing was written, so
        // there is no target size to add.
        ++m_nDone;
        m_nBytesIn += file.source_size;
        if (m_bQuiet)
            return;
        // The pieces join into one sentence. A plain compress gives "0A240105.hsz (1000 bytes),
        // then delete 0A240105.hst", where the size is that of the source. With archive_same set
        // the ending is "the archive there holds its data: only delete 0A240105.hst", and that
        // test comes before replaces. An expand ends after the bytes unless one of those two flags
        // is set.
        std::string text = DisplayName(BaseName(file.target)) + " (" + std::to_string(file.source_size) + " bytes)";
        if (file.archive_same)
            text += ", the archive there holds its data:";
        else if (file.replaces)
            text += ", replacing the archive there,";
        else if (m_bCompress)
            text += ",";
        if (m_bCompress)
            text += (file.archive_same ? " only delete " : " then delete ") + name;
        std::printf("%-10s %s -> %s\n", m_bCompress ? "compress" : "expand", name.c_str(), text.c_str());
    }

    // Stores the reason before wording it, as the exit code depends on it: day_empty and year end
    // in TOOL_EXIT_STOPPED, the other reasons in TOOL_EXIT_USAGE, unless a file failed. The
    // message does not look at m_bQuiet, so a stop is reported in quiet mode too.
    void OnStop(history::Stop nReason, const std::string& detail)
    {
        m_line.Finish();
        m_nStop = nReason;
        std::string text;
        switch (nReason) {
        case history::Stop::days:
            text = "--days must be at least 1, not " + detail;
            break;
        case history::Stop::group:
            text = "the group must be 0 to 255, not " + detail;
            break;
        case history::Stop::folder:
            text = "unusable folder '" + detail + "'";
            break;
        case history::Stop::date_short:
            text = "the date '" + detail + "' is too short: write it as MM/DD/YYYY or MM/DD/YY";
            break;
        case history::Stop::date_invalid:
            text = "'" + detail + "' holds no valid date (MM/DD/YYYY)";
            break;
        case history::Stop::day_empty:
            text = EmptyDayText(detail);
            break;
        case history::Stop::year:
            text = "the range reaches a year that history file names cannot hold";
            break;
        case history::Stop::none:
            return;
        }
        ToolError("stopped: " + text);
    }

    // Can be const although it ends the progress line, because m_line is a reference to an object
    // owned by the caller.
    void PrintSummary(double dSeconds, bool bVerbose) const
    {
        m_line.Finish();
        if (m_bQuiet)
            return;
        // A dry run leaves out bytes out and the time, since no target was written.
        if (m_bDryRun) {
            std::printf("dry run: %u to %s, %u skipped, %u failed; %llu bytes in; nothing was touched\n", m_nDone,
                        m_bCompress ? "compress" : "expand", m_nSkipped, m_nFailed, (unsigned long long)m_nBytesIn);
            return;
        }
        std::printf("%u %s, %u skipped, %u failed; %llu bytes in, %llu bytes out; %.2f s", m_nDone,
                    m_bCompress ? "compressed" : "expanded", m_nSkipped, m_nFailed, (unsigned long long)m_nBytesIn,
                    (unsigned long long)m_nBytesOut, dSeconds);
        // The speed is that of the input, in millions of bytes: 50,000,000 bytes in 2 s print 25.0
        // MB/s. An elapsed time of zero prints 0.0 instead of dividing by it.
        if (bVerbose)
            std::printf(", %.1f MB/s", dSeconds > 0 ? (double)m_nBytesIn / dSeconds / 1e6 : 0.0);
        std::printf("\n");
    }

    // These three are public for RunHistoryCommand: it sets m_bDryRun before the job and reads the
    // other two after it.
    unsigned m_nFailed = 0;
    bool m_bDryRun = false;
    history::Stop m_nStop = history::Stop::none;

private:
    // Why an expand job stopped at a day: whether that day's history files
    // are there (the usual case near today: not compressed yet), and which
    // days of the range were not handled.
    std::string EmptyDayText(const std::string& pattern) const
    {
        std::string text = "no compressed history file matches " + pattern;
        // The pattern names archives; exchanging its last four characters turns "0A240105.hsz"
        // into "0A240105.hst", which finds the same day's uncompressed files.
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
            // A directory search promises no order by name, so the names are sorted before the
            // first four are picked. Six files show four names and "and 2 more".
            std::sort(names.begin(), names.end());
            text += "; that day's history files are there, not compressed yet (";
            for (size_t i = 0; i < names.size() && i < 4; ++i)
                text += (i ? ", " : "") + names[i];
            if (names.size() > 4)
                text += " and " + std::to_string(names.size() - 4) + " more";
            text += ")";
        }
        // The stopping day from the pattern's YYMMDD, within the range.
        int nYear, nMonth, nDay;
        // Two characters are skipped for the group, which may be wildcards: "0A240105" gives 24, 1
        // and 5. The size test makes sure that all six date characters are there.
        if (pattern.size() >= 8 && std::sscanf(pattern.c_str() + 2, "%2d%2d%2d", &nYear, &nMonth, &nDay) == 3) {
            for (size_t i = 0; i < m_range.size(); ++i) {
                const history::Date& day = m_range[i];
                // The pattern has two year digits, so the year is compared modulo 100 and the
                // range supplies the full one.
                if (day.year % 100 == nYear && day.month == nMonth && day.day == nDay) {
                    // The stopping day itself counts as not handled. If it is the last of the
                    // range, one date with "was" replaces "first to last were".
                    const std::string first = history::iso_date(day), last = history::iso_date(m_range.back());
                    return text + "; " + (first == last ? first + " was" : first + " to " + last + " were") +
                           " not handled";
                }
            }
        }
        // Reached when the pattern holds no readable date or its day is not in m_range; the text
        // then names no days.
        return text + "; the remaining days were not handled";
    }

    // The part after the last separator, or the whole path if it has none.
    static TzString BaseName(const std::string& path)
    {
        const TzString wide = TzFromUtf8(path);
        const WCHAR* pszSeparator = TzStrRChr(wide.c_str(), TZ_PATH_SEPARATOR);
        return pszSeparator ? TzString(pszSeparator + 1) : wide;
    }

    // Words the reason for the job at hand: the expected extension depends on m_bCompress, and
    // too_recent quotes the --days value.
    std::string SkipText(history::Skip nSkip) const
    {
        switch (nSkip) {
        case history::Skip::extension:
            return m_bCompress ? "the extension is not exactly \".hst\"" : "the extension is not exactly \".hsz\"";
        case history::Skip::no_date:
            return "no valid date in the name";
        case history::Skip::too_recent:
            return "not older than " + std::to_string(m_nDays) + (m_nDays == 1 ? " day" : " days");
        case history::Skip::live:
            return "dated today or tomorrow";
        case history::Skip::exists:
            return "the history file is there already";
        case history::Skip::none:
            break;
        }
        return "";
    }

    bool m_bCompress;
    bool m_bQuiet;
    int m_nDays;
    // Owned by RunHistoryCommand and declared there before the observer, so it outlives this
    // reference.
    CProgressLine& m_line;
    unsigned m_nFiles;
    std::string m_folder;
    std::vector<history::Date> m_range; // expand: the days the job takes
    unsigned m_nHandled = 0;
    unsigned m_nDone = 0;
    unsigned m_nSkipped = 0;
    uint64_t m_nBytesIn = 0;
    uint64_t m_nBytesOut = 0;
};

} // namespace

// Picks the action from the first word, checks the options, runs the job and derives the exit code
// from what the observer saw. The steps that can refuse the command come before the job is
// started, so a usage error leaves the folder untouched.
int RunHistoryCommand(const ToolArgs& args)
{
    // The empty test has to stand first, because the others read args[0].
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "--version") {
        CToolParser parser("history", HISTORY_USAGE, HISTORY_HELP);
        if (args.empty())
            return parser.UsageError("which one: compress, expand, status or verify?");
        int nExit;
        // The result of Parse is not needed, as no job follows here whichever way it ends.
        parser.Parse(args, &nExit);
        return nExit;
    }
    // The status and verify commands receive the full list, action word included, while the two
    // jobs below parse what follows the action.
    const std::string action = args[0];
    if (action == "status" || action == "verify")
        return RunHistoryViewCommand(args);
    if (action != "compress" && action != "expand")
        return CToolParser("history", HISTORY_USAGE, HISTORY_HELP).UsageError("unknown action '" + action + "'");
    const bool bCompress = action == "compress";

    CToolParser parser(bCompress ? "history compress" : "history expand", HISTORY_USAGE, HISTORY_HELP);
    // --from is registered for expand alone, and the same condition makes it required in Check
    // below.
    CHistoryArgs history(parser, HISTORY_ARG_DAYS | HISTORY_ARG_JOBS | (bCompress ? 0 : HISTORY_ARG_FROM) |
                                     HISTORY_ARG_VERBOSE | HISTORY_ARG_PROGRESS | HISTORY_ARG_DRY_RUN);
    int nExit;
    // Check reads what Parse has stored, so it must come second; either one leaves the exit code
    // in nExit when it fails.
    if (!parser.Parse(ToolArgs(args.begin() + 1, args.end()), &nExit) ||
        !history.Check(HISTORY_ARG_DAYS | (bCompress ? 0 : HISTORY_ARG_FROM), &nExit))
        return nExit;
    const std::string& folder = history.m_folder;
    const std::string& from = history.m_from;
    const int nDays = history.m_nDays;
    // Zero can only mean that --jobs was not given, since Check refuses a typed 0.
    const int nJobs = history.m_nJobs ? history.m_nJobs : (int)TzProcessorCount();
    const bool bQuiet = history.m_bQuiet;

    // The same limits as the plug-in's job record.
    if (TzFromUtf8(folder).size() >= HISTORY_PATH_CHARS)
        return history.UsageError("the folder's path is longer than 511 characters");
    if (TzFromUtf8(from).size() >= HISTORY_DATE_CHARS)
        return history.UsageError("the date is longer than 63 characters");
    history::Job job;
    job.from = from;
    job.group = history.m_nGroup;
    job.days = nDays;

    // Printed before the observer is built, because its constructor starts the progress line.
    if (!bQuiet)
        std::printf("%s\n", JobScopeText(bCompress, job).c_str());

    // Quiet wins over --progress when both are given.
    CProgressLine line(bQuiet ? PROGRESS_NEVER : history.m_bProgress ? PROGRESS_ALWAYS : PROGRESS_AUTO);
    // An expand passes 0 as its total: its files are not counted beforehand.
    CToolObserver observer(bCompress, bQuiet, job, line, bCompress ? CountFiles(folder, true) : 0, folder);
    observer.m_bDryRun = history.m_bDryRun;
    tarnzip::Options options;
    options.threads = (unsigned)nJobs;
    // The job's own first pass, which touches nothing.
    options.dry_run = history.m_bDryRun;
    // A steady clock keeps the elapsed time right even if the system time is set during the job.
    const auto start = std::chrono::steady_clock::now();
    // The folder is UTF-8; building the path from the plain string would read it in the system's
    // narrow encoding on Windows.
    const std::filesystem::path dir = std::filesystem::u8path(folder);
    // Holds the observer by reference, which is valid because the job below returns before the
    // observer goes out of scope.
    const auto onFile = [&observer](const history::FileResult& file) { observer.OnFile(file); };
    const history::JobResult result = bCompress ? history::compress_aged(dir, job, options, onFile)
                                                : history::expand_range(dir, job, options, onFile);
    // Reported after the file lines and before the summary, so the reason stands next to the
    // counts it explains.
    if (result.stop != history::Stop::none)
        observer.OnStop(result.stop, result.stop_detail);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    observer.PrintSummary(elapsed.count(), history.m_bVerbose);
    // A failed file outranks an early stop: a job with both returns TOOL_EXIT_FAILED.
    if (observer.m_nFailed)
        return TOOL_EXIT_FAILED;
    if (!result.stopped)
        return TOOL_EXIT_OK;
    // The tool has checked the parameters: what is left is a day without
    // files (or a range beyond the years the names hold).
    return observer.m_nStop == history::Stop::day_empty || observer.m_nStop == history::Stop::year ? TOOL_EXIT_STOPPED
                                                                                                   : TOOL_EXIT_USAGE;
}
