// tarnzip: compress, expand and inspect TarnZip files from a terminal.
#include "cli/ToolCommand.h"
#include "cli/ToolOutput.h"
#include "platform/MessageBox.h"
#include "platform/PendingFile.h"
#include "platform/ProgramEntry.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both dispatch loops in TzProgramMain search this table by exact name. An entry with a null
// summary, like info, runs but is left out of the usage text.
const ToolCommand g_commands[] = {
    {"compress", "compress files into TarnZip containers", RunCompressCommand},
    {"expand", "expand TarnZip containers (any codec)", RunExpandCommand},
    {"test", "check that containers are whole (also -t)", RunTestCommand},
    {"list", "show codec, sizes and ratio of files (also -l, info)", RunListCommand},
    {"info", nullptr, RunListCommand},
    {"history", "compress aged history files, expand a range of days, or show and verify a folder", RunHistoryCommand},
    {"locale", "show which language the plug-in picks, and why", RunLocaleCommand},
};

// gzip's letters for the commands: tarnzip -t FILE is tarnzip test FILE.
const struct {
    const char* pszOption;
    const char* pszCommand;
} g_letters[] = {{"-t", "test"},     {"--test", "test"}, {"-l", "list"},
                 {"--list", "list"}, {"-d", "expand"},   {"--decompress", "expand"}};

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: tarnzip COMMAND [OPTIONS] [FILE...]\n\ncommands:\n");
    for (const ToolCommand& command : g_commands)
        if (command.pszSummary)
            std::fprintf(out, "  %-10s %s\n", command.pszName, command.pszSummary);
    std::fprintf(out,
                 "\nRun 'tarnzip COMMAND --help' for the options of a command.\n"
                 "tarnzip -t, -l and -d stand for test, list and expand.\n\n" TOOL_EXIT_HELP);
}

// The library's message boxes become error lines of the tool.
void PrintMessage(const WCHAR* pszText, void*)
{
    ToolError(TzToUtf8(pszText));
}

} // namespace

int TzProgramMain(int argc, char** argv)
{
    // Ctrl-C, kill or a closed terminal removes the file being written;
    // a file-size limit fails the write with its reason.
    TzRemovePendingFilesOnSignals();
    AfxSetMessageSink(PrintMessage, nullptr);
    // A call without a command is an error: usage on stderr and the usage exit code. When help is
    // asked for, the same text goes to stdout with success.
    if (argc < 2) {
        PrintUsage(stderr);
        return TOOL_EXIT_USAGE;
    }
    std::string name = argv[1];
    if (name == "help" && argc > 2) {
        // tarnzip help COMMAND [SUBCOMMAND] is tarnzip COMMAND [SUBCOMMAND] --help.
        name = argv[2];
        // An option letter is turned into its command first, so "help -t" works like "help test".
        for (const auto& letter : g_letters)
            if (name == letter.pszOption)
                name = letter.pszCommand;
        // argc is above 2 here, so argv + 3 is at most the end of the arguments. "tarnzip help
        // history verify" calls RunHistoryCommand with "verify" and "--help".
        ToolArgs args(argv + 3, argv + argc);
        args.push_back("--help");
        for (const ToolCommand& command : g_commands)
            if (name == command.pszName)
                return command.pfnRun(args);
        ToolError("no help for '" + name + "': it is no command");
        PrintUsage(stderr);
        return TOOL_EXIT_USAGE;
    }
    // A bare "help" gets here because the branch above needs a further word.
    if (name == "-h" || name == "--help" || name == "help") {
        PrintUsage(stdout);
        return TOOL_EXIT_OK;
    }
    if (name == "--version" || name == "-V") {
        std::printf("%s\n", TOOL_VERSION);
        return TOOL_EXIT_OK;
    }
    // No command name in g_letters is also an option there, so a name is replaced at most once:
    // "-t" becomes "test" and stays so for the rest of the loop.
    for (const auto& letter : g_letters)
        if (name == letter.pszOption)
            name = letter.pszCommand;
    // The command sees only what follows its name; with nothing after it, args is empty and the
    // command has to deal with that.
    ToolArgs args(argv + 2, argv + argc);
    for (const ToolCommand& command : g_commands)
        if (name == command.pszName)
            return command.pfnRun(args);
    ToolError("unknown command '" + name + "'");
    PrintUsage(stderr);
    return TOOL_EXIT_USAGE;
}
