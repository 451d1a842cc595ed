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

// Exit statuses of the tool, one scheme for every command.
constexpr int TOOL_EXIT_OK = 0;
constexpr int TOOL_EXIT_FAILED = 1;  // a file failed (or is damaged, for test)
constexpr int TOOL_EXIT_USAGE = 2;   // usage error, a bad parameter value included
constexpr int TOOL_EXIT_STOPPED = 3; // a history job stopped at a day without files

// The scheme as the help texts and the man page state it.
#define TOOL_EXIT_HELP                                                                                                 \
    "Exit status: 0 done, 1 a file failed (test: a file is damaged or no\n"                                            \
    "container), 2 usage error or a bad parameter value, 3 a history job stopped\n"                                    \
    "at a day without files.\n"

constexpr const char TOOL_VERSION[] = "tarnzip " TARNZIP_VERSION;

int RunCompressCommand(const ToolArgs& args);
int RunExpandCommand(const ToolArgs& args);
int RunTestCommand(const ToolArgs& args);
int RunListCommand(const ToolArgs& args);
int RunHistoryCommand(const ToolArgs& args);
int RunLocaleCommand(const ToolArgs& args);

// A whole decimal number, or hexadecimal after "0x"; nothing else.
bool ParseToolNumber(const std::string& text, int* pValue);
// Prints "tarnzip: <text>" on stderr.
void ToolError(const std::string& text);
