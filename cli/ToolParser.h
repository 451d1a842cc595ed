// CToolParser: a command's command line, parsed by CLI11 with the tool's own
// help text and exit codes. Every command takes -h/--help and --version.
#pragma once

#include "cli/ToolCommand.h"

#include <CLI/CLI.hpp>

class CToolParser {
public:
    // pszUsage: the usage lines, printed with a usage error; pszHelp: the
    // rest of the help text.
    CToolParser(const char* pszCommand, const char* pszUsage, const char* pszHelp);

    CLI::App& App() { return m_app; }
    // FALSE when the command is to end at once with *pnExit: after --help or
    // --version (0), or a usage error (2, reported).
    bool Parse(const ToolArgs& args, int* pnExit);
    // Reports a usage error of the command with its usage lines; returns 2.
    int UsageError(const std::string& text) const;

private:
    bool TakesValue(const std::string& arg);
    bool RefuseLevels(const ToolArgs& args, int* pnExit);

    CLI::App m_app;
    std::string m_command;
    const char* m_pszUsage;
    const char* m_pszHelp;
    bool m_bHelp = false;
    bool m_bVersion = false;
};
