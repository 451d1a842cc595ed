// CHistoryArgs: the options the history commands share, with one spelling
// and one check of their values for all of them. The tool checks more
// strictly than the plug-in's own rules (which stay as they are): --from is
// a real calendar date, --group is written as the file names show it or in
// decimal, --days and --jobs are at least 1, and the folder exists.
#pragma once

#include "cli/ToolParser.h"

#include <string>
#include <vector>

enum {
    HISTORY_ARG_DAYS = 1,
    HISTORY_ARG_FROM = 2,
    HISTORY_ARG_JOBS = 4,
    HISTORY_ARG_JSON = 8,
    HISTORY_ARG_VERBOSE = 16,  // -v
    HISTORY_ARG_PROGRESS = 32, // --progress
    HISTORY_ARG_DRY_RUN = 64,
};

class CHistoryArgs {
public:
    // Adds DIR, --group and -q, and the options named by nOptions
    // (HISTORY_ARG_*), to the parser's command.
    CHistoryArgs(CToolParser& parser, unsigned nOptions);

    // After parsing: checks the values given and that those in nRequired
    // are there. FALSE after the usage error was reported (*pnExit 2).
    bool Check(unsigned nRequired, int* pnExit);

    // Whether the option HISTORY_ARG_DAYS, _FROM or _JOBS was given.
    bool Given(unsigned nOption) const;
    // "history status: ..." on stderr with the usage lines; returns 2.
    int UsageError(const std::string& text) const { return m_parser.UsageError(text); }

    std::string m_folder;
    std::string m_from; // after Check, in the jobs' form (MM/DD/YYYY)
    int m_nDays = 0;
    int m_nGroup = -1; // every group
    int m_nJobs = 0;   // 0: not given
    bool m_bQuiet = false;
    bool m_bVerbose = false;
    bool m_bProgress = false;
    bool m_bJson = false;
    bool m_bDryRun = false;

private:
    CToolParser& m_parser;
    std::vector<std::string> m_folders;
    std::string m_days;
    std::string m_group;
    std::string m_jobs;
    CLI::Option* m_pDays = nullptr;
    CLI::Option* m_pGroup = nullptr;
    CLI::Option* m_pFrom = nullptr;
    CLI::Option* m_pJobs = nullptr;
};

// A real calendar date, YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY; nothing rolls
// over.
bool IsCalendarDate(const std::string& text);
// The date in the jobs' own form, MM/DD/YYYY (text as it is when it is no
// date).
std::string JobDateText(const std::string& text);
