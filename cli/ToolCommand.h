// The commands of the tarnzip tool. Each lives in its own source file and
// is listed once in the table of TarnZipTool.cpp.
#pragma once

#include <string>
#include <vector>

typedef std::vector<std::string> ToolArgs;

struct ToolCommand {
    const char* pszName;
    const char* pszSummary;
    int (*pfnRun)(const ToolArgs& args); // args after the command name
};

// Exit statuses of the tool.
constexpr int TOOL_EXIT_OK = 0;
constexpr int TOOL_EXIT_FAILED = 1;
constexpr int TOOL_EXIT_USAGE = 2;
constexpr int TOOL_EXIT_STOPPED = 3;

int RunCompressCommand(const ToolArgs& args);
int RunExpandCommand(const ToolArgs& args);
int RunInfoCommand(const ToolArgs& args);
int RunHistoryCommand(const ToolArgs& args);
int RunLocaleCommand(const ToolArgs& args);

// Helpers shared by the commands.
bool IsHelpFlag(const std::string& arg);
// A whole decimal number, or hexadecimal after "0x"; nothing else.
bool ParseToolNumber(const std::string& text, int* pValue);
// Prints "tarnzip: <text>" on stderr.
void ToolError(const std::string& text);
