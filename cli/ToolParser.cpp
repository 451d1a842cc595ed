#include "cli/ToolParser.h"

#include "cli/ToolOutput.h"

#include <cstdio>

CToolParser::CToolParser(const char* pszCommand, const char* pszUsage, const char* pszHelp)
    : m_app(pszCommand), m_command(pszCommand), m_pszUsage(pszUsage), m_pszHelp(pszHelp)
{
    m_app.set_help_flag();
    // "/path" is a file name on every system, never an option.
    m_app.allow_windows_style_options(false);
    m_app.add_flag("-h,--help", m_bHelp);
    m_app.add_flag("--version", m_bVersion);
}

bool CToolParser::Parse(const ToolArgs& args, int* pnExit)
{
    // CLI11 takes "--output=" as a wish for the next argument as the value.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
            *pnExit = UsageError(arg.substr(0, arg.size() - 1) + " needs a value (an empty one was given)");
            return false;
        }
    }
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
