/*
 * Registers the history options on the parser's CLI11 app and, once the command line is parsed,
 * turns the raw texts into checked values. The constructor binds members of the object as targets,
 * so it has to run before parsing and Check after it. Numbers, group and date are taken as strings
 * first, which lets an error message quote them as typed. IsCalendarDate and JobDateText both read
 * dates through SplitDate and so accept the same forms.
 */
#include "cli/HistoryArgs.h"

#include "cli/ToolOutput.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A whole decimal number and nothing else.
bool ParseDecimal(const std::string& text, int* pValue)
{
    // Nine digits give at most 999999999, which fits an int, so atoi cannot overflow. Signs and
    // blanks are refused as well.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *pValue = std::atoi(text.c_str());
    return true;
}

// A group as the file names show it (0A), with 0x (0x0A), or decimal (10).
bool ParseGroup(const std::string& text, int* pGroup)
{
    std::string digits = text;
    bool bHex = false;
    // "0x" alone is not stripped, as nothing would follow it; its x then fails the digit test
    // below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        bHex = true;
    }
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // A letter is enough to make the number hexadecimal: "0A" gives 10, "10" gives 10 and "0x10"
    // gives 16. The explicit base also keeps a leading zero from meaning octal, so "010" is 10.
    bHex = bHex || digits.find_first_not_of("0123456789") != std::string::npos;
    const long nValue = std::strtol(digits.c_str(), nullptr, bHex ? 16 : 10);
    if (nValue < 0 || nValue > 255)
        return false;
    *pGroup = (int)nValue;
    return true;
}

} // namespace

namespace {

// The fields of "MM/DD/YYYY", "MM/DD/YY" or "YYYY-MM-DD", digits only, with
// the year made whole; FALSE for any other form.
bool SplitDate(const std::string& text, int* pnYear, int* pnMonth, int* pnDay)
{
    // One hyphen anywhere selects the ISO form; a slash in the same text is then neither separator
    // nor digit and fails.
    const bool bIso = text.find('-') != std::string::npos;
    const char cSeparator = bIso ? '-' : '/';
    int nPart[3] = {};
    size_t nDigits[3] = {};
    int nField = 0;
    for (char c : text) {
        if (c == cSeparator) {
            if (++nField > 2)
                return false;
        } else if (c >= '0' && c <= '9') {
            nPart[nField] = nPart[nField] * 10 + (c - '0');
            ++nDigits[nField];
        } else {
            return false;
        }
    }
    if (nField != 2)
        return false;
    const int nYearField = bIso ? 0 : 2, nMonthField = bIso ? 1 : 0, nDayField = bIso ? 2 : 1;
    if (nDigits[nMonthField] < 1 || nDigits[nMonthField] > 2 || nDigits[nDayField] < 1 || nDigits[nDayField] > 2)
        return false;
    if (bIso ? nDigits[nYearField] != 4 : nDigits[nYearField] != 2 && nDigits[nYearField] != 4)
        return false;
    *pnYear = nPart[nYearField];
    // The number of digits decides, not the value: "70" becomes 1970 and "69" becomes 2069, but
    // "0070" stays year 70.
    if (nDigits[nYearField] == 2)
        *pnYear += *pnYear >= 70 ? 1900 : 2000;
    *pnMonth = nPart[nMonthField];
    *pnDay = nPart[nDayField];
    return true;
}

} // namespace

bool IsCalendarDate(const std::string& text)
{
    int nYear, nMonth, nDay;
    if (!SplitDate(text, &nYear, &nMonth, &nDay))
        return false;
    static const int s_nDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nMonth < 1 || nMonth > 12 || nDay < 1)
        return false;
    // 2000 is a leap year and 1900 is not, so 02/29/2000 passes and 02/29/1900 fails.
    const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    return nDay <= s_nDays[nMonth - 1] + (nMonth == 2 && bLeap ? 1 : 0);
}

// Rewrites the form without checking the calendar, so 02/30/2024 passes through; Check calls
// IsCalendarDate first for that reason. "2024-3-5" becomes "03/05/2024", and a text already in
// that form comes back unchanged.
std::string JobDateText(const std::string& text)
{
    int nYear, nMonth, nDay;
    if (!SplitDate(text, &nYear, &nMonth, &nDay))
        return text;
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d/%02d/%04d", nMonth, nDay, nYear);
    return sz;
}

// CLI11 keeps references to the bound members, so this object must stay where it is until parsing
// is over. An option left out of nOptions keeps its null pointer, which Given reports as not
// given.
CHistoryArgs::CHistoryArgs(CToolParser& parser, unsigned nOptions) : m_parser(parser)
{
    CLI::App& app = parser.App();
    if (nOptions & HISTORY_ARG_DAYS)
        m_pDays = app.add_option("--days", m_days);
    m_pGroup = app.add_option("--group", m_group);
    if (nOptions & HISTORY_ARG_FROM)
        m_pFrom = app.add_option("--from", m_from);
    if (nOptions & HISTORY_ARG_JOBS)
        m_pJobs = app.add_option("-j,--jobs", m_jobs);
    if (nOptions & HISTORY_ARG_JSON)
        app.add_flag("--json", m_bJson);
    if (nOptions & HISTORY_ARG_DRY_RUN)
        app.add_flag("--dry-run", m_bDryRun);
    app.add_flag("-q,--quiet", m_bQuiet);
    if (nOptions & HISTORY_ARG_VERBOSE)
        app.add_flag("-v,--verbose", m_bVerbose);
    if (nOptions & HISTORY_ARG_PROGRESS)
        app.add_flag("--progress", m_bProgress);
    // Bound to a vector so that a second folder reaches Check, which words the error.
    app.add_option("folder", m_folders);
}

bool CHistoryArgs::Given(unsigned nOption) const
{
    const CLI::Option* pOption = nOption == HISTORY_ARG_DAYS   ? m_pDays
                                 : nOption == HISTORY_ARG_FROM ? m_pFrom
                                 : nOption == HISTORY_ARG_JOBS ? m_pJobs
                                                               : nullptr;
    return pOption && pOption->count() > 0;
}

// The chain reports the first broken rule only. The folder count comes first, because the last
// branch reads m_folders[0]. The parse calls inside the conditions also store the numbers, and
// m_nGroup stays -1 when no group was typed.
bool CHistoryArgs::Check(unsigned nRequired, int* pnExit)
{
    std::string problem;
    if (m_folders.size() != 1)
        problem = m_folders.empty() ? "name the history folder" : "one folder only";
    else if ((nRequired & HISTORY_ARG_DAYS) && !Given(HISTORY_ARG_DAYS))
        problem = "--days is missing";
    else if (Given(HISTORY_ARG_DAYS) && (!ParseDecimal(m_days, &m_nDays) || m_nDays < 1))
        problem = "--days must be a whole number of at least 1, not '" + m_days + "'";
    else if (m_pGroup->count() && !ParseGroup(m_group, &m_nGroup))
        problem = "--group must be 0 to 255 (0A, 0x0A or 10), not '" + m_group + "'";
    else if (Given(HISTORY_ARG_JOBS) && (!ParseDecimal(m_jobs, &m_nJobs) || m_nJobs < 1))
        problem = "--jobs must be a number of files, at least 1, not '" + m_jobs + "'";
    else if ((nRequired & HISTORY_ARG_FROM) && !Given(HISTORY_ARG_FROM))
        problem = "--from is missing";
    else if (Given(HISTORY_ARG_FROM) && !IsCalendarDate(m_from))
        problem = "--from must be a real calendar date, YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY, not '" + m_from + "'";
    else if (m_bQuiet && m_bVerbose)
        problem = "-q and -v contradict each other";
    else if (!TzIsDirectory(TzFromUtf8(m_folders[0]).c_str()))
        problem = DisplayName(m_folders[0]) + " is not a folder";
    if (!problem.empty()) {
        *pnExit = UsageError(problem);
        return false;
    }
    m_folder = m_folders[0];
    // The jobs read their own form of the date.
    if (Given(HISTORY_ARG_FROM))
        m_from = JobDateText(m_from);
    return true;
}
