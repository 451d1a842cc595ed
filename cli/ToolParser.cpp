#include "cli/ToolParser.h"

#include "cli/ToolOutput.h"

#include <cstdio>

CToolParser::CToolParser(const char* pszCommand, const char* pszUsage, const char* pszHelp)
    : m_app(pszCommand), m_command(pszCommand), m_pszUsage(pszUsage), m_pszHelp(pszHelp)
{
    // CLI11's built-in help flag has to go first, or registering -h below would clash with it.
    m_app.set_help_flag();
    // "/path" is a file name on every system, never an option.
    m_app.allow_windows_style_options(false);
    m_app.add_flag("-h,--help", m_bHelp);
    m_app.add_flag("--version", m_bVersion);
}

namespace {

// "-9", "-1", "-99": a number with a minus, which CLI11 would take for a
// file name.
bool LooksLikeNegativeNumber(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

constexpr const char* TOOL_ONE_ENCODING_HINT =
    "the format has a single encoding, so every run gives the same bytes; there are no levels";

} // namespace

bool CToolParser::TakesValue(const std::string& arg)
{
    if (arg.size() < 2 || arg[0] != '-' || arg.find('=') != std::string::npos)
        return false;
    // A combined "-fo" ends with the option that takes the next token.
    const std::string name = arg[1] == '-' ? arg : "-" + arg.substr(arg.size() - 1);
    const CLI::Option* pOption = m_app.get_option_no_throw(name);
    return pOption && pOption->get_items_expected_min() > 0;
}

// Compression levels, and the flags that stand for them elsewhere, get a
// usage error that says why there are none.
bool CToolParser::RefuseLevels(const ToolArgs& args, int* pnExit)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        const bool bLevel = LooksLikeNegativeNumber(arg) && !(i > 0 && TakesValue(args[i - 1]));
        if (bLevel || arg == "--fast" || arg == "--best") {
            *pnExit = UsageError(arg + ": no such option (" + TOOL_ONE_ENCODING_HINT + ")");
            return true;
        }
    }
    return false;
}

bool CToolParser::Parse(const ToolArgs& args, int* pnExit)
{
    // A scan before CLI11 for what it would misread: levels ("-9") it takes
    // for file names, and "--output=" for a wish for the next argument.
    bool bHelp = false;
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            bHelp = true;
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
            *pnExit = UsageError(arg.substr(0, arg.size() - 1) + " needs a value (an empty one was given)");
            return false;
        }
    }
    if (!bHelp && RefuseLevels(args, pnExit))
        return false;
    std::vector<const char*> argv;
    argv.push_back(m_command.c_str());
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    try {
        m_app.parse((int)argv.size(), argv.data());
    } catch (const CLI::ParseError& e) {
        // --help wins over a mistake elsewhere on the line.
        for (const std::string& arg : args)
            if (arg == "--")
                break;
            else if (arg == "-h" || arg == "--help")
                m_bHelp = true;
        if (!m_bHelp) {
            *pnExit = UsageError(e.what());
            return false;
        }
    }
    if (!m_bHelp && !m_bVersion) {
        // An empty value never stands for the option's default: "-o ''"
        // names no file, and "--threads ''" no number.
        for (const CLI::Option* pOption : m_app.get_options()) {
            if (pOption->get_positional() || pOption->get_type_size_max() == 0 || pOption->count() == 0)
                continue;
            for (const std::string& value : pOption->results())
                if (value.empty()) {
                    *pnExit = UsageError(pOption->get_name() + " needs a value (an empty one was given)");
                    return false;
                }
        }
    }
    if (m_bHelp) {
        std::printf("%s\n%s", m_pszUsage, m_pszHelp);
        *pnExit = TOOL_EXIT_OK;
        return false;
    }
    if (m_bVersion) {
        std::printf("%s\n", TOOL_VERSION);
        *pnExit = TOOL_EXIT_OK;
        return false;
    }
    return true;
}

int CToolParser::UsageError(const std::string& text) const
{
    ToolError(m_command + ": " + text);
    std::fputs(m_pszUsage, stderr);
    std::fprintf(stderr, "Run 'tarnzip %s --help' for more.\n", m_command.c_str());
    return TOOL_EXIT_USAGE;
}
