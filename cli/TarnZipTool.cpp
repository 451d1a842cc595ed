// tarnzip: compress, expand and inspect TarnZip files from a terminal.
#include "cli/ToolCommand.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEntry.h"
#include "platform/Text.h"

#include <cstdio>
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
