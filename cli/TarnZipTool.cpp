// tarnzip: compress, expand and inspect TarnZip files from a terminal.
#include "cli/ToolCommand.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEntry.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const ToolCommand g_commands[] = {
    {"compress", "compress a file into a TarnZip container", RunCompressCommand},
    {"expand", "expand a TarnZip container (any codec) or copy a plain file", RunExpandCommand},
    {"info", "show the type and sizes of files", RunInfoCommand},
    {"history", "compress aged history files of a folder, or expand a range of days", RunHistoryCommand},
    {"locale", "show which language the plug-in picks, and why", RunLocaleCommand},
};

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: tarnzip COMMAND [OPTIONS] ...\n\ncommands:\n");
    for (const ToolCommand& command : g_commands)
        std::fprintf(out, "  %-10s %s\n", command.pszName, command.pszSummary);
    std::fprintf(out, "\nRun 'tarnzip COMMAND --help' for the options of a command.\n");
}

// The library's message boxes become error lines of the tool.
void PrintMessage(const WCHAR* pszText, void*)
{
    ToolError(TzToUtf8(pszText));
}

} // namespace

bool IsHelpFlag(const std::string& arg)
{
    return arg == "-h" || arg == "--help";
}

// A whole decimal number, or hexadecimal after "0x"; nothing else.
bool ParseToolNumber(const std::string& text, int* pValue)
{
    const bool bHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* psz = text.c_str() + (bHex ? 2 : 0);
    if (!*psz)
        return false;
    char* pEnd = nullptr;
    errno = 0;
    long nValue = std::strtol(psz, &pEnd, bHex ? 16 : 10);
    if (*pEnd || errno == ERANGE || nValue < INT32_MIN || nValue > INT32_MAX)
        return false;
    *pValue = (int)nValue;
    return true;
}

void ToolError(const std::string& text)
{
    std::fprintf(stderr, "tarnzip: %s\n", text.c_str());
}

int TzProgramMain(int argc, char** argv)
{
    AfxSetMessageSink(PrintMessage, nullptr);
    if (argc < 2) {
        PrintUsage(stderr);
        return TOOL_EXIT_USAGE;
    }
    std::string name = argv[1];
    if (IsHelpFlag(name) || name == "help") {
        PrintUsage(stdout);
        return TOOL_EXIT_OK;
    }
    if (name == "--version") {
        std::printf("tarnzip %s\n", TARNZIP_VERSION);
        return TOOL_EXIT_OK;
    }
    ToolArgs args(argv + 2, argv + argc);
    for (const ToolCommand& command : g_commands)
        if (name == command.pszName)
            return command.pfnRun(args);
    ToolError("unknown command '" + name + "'");
    PrintUsage(stderr);
    return TOOL_EXIT_USAGE;
}
