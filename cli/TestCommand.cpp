// tarnzip test: reads every container through to its end, writing nothing,
// and says for each whether it is whole.
#include "cli/FolderWalk.h"
#include "cli/ProgressLine.h"
#include "cli/TestCommand.h"
#include "cli/ToolCommand.h"
#include "cli/ToolJson.h"
#include "cli/ToolOperands.h"
#include "cli/ToolOutput.h"
#include "cli/ToolParser.h"
#include "cli/ToolStreams.h"

#include <cstdio>

namespace {

const char TEST_USAGE[] = "usage: tarnzip test [-qrv] [--json] [--progress] FILE...\n";
const char TEST_HELP[] =
    "Reads each container through to its end without writing anything, and\n"
    "says whether it is whole: the payload ends where the header says, the end\n"
    "code is where it should be, and the data has the size the header declares.\n"
    "A damaged container is named with the reason (\"ends 1234 bytes early\").\n"
    "A file without a TarnZip magic is \"not a container\" and fails the test.\n"
    "FILE - reads standard input.\n"
    "The format holds no checksum: test proves the structure, not the content.\n\n"
    "  -q, --quiet     print only the files that fail\n"
    "  -r, --recursive test the files named like containers (.tz, .hsz) below\n"
    "                  each folder named; links are not followed\n"
    "  -v, --verbose   also print codec and sizes of each whole container, and\n"
    "                  each file skipped by -r\n"
    "      --json      one JSON document on stdout instead of lines\n"
    "      --progress  show the progress line even off a terminal\n"
    "  -h, --help      this text\n"
    "      --version   the version\n\n" TOOL_EXIT_HELP;

} // namespace

// Maps the verdict to the status word of the JSON entry. Running out of memory counts as
// unreadable, since it says nothing about the container; a verdict not named here is reported as
// damaged.
const char* CheckStatusName(const tarnzip::CheckResult& check)
{
    switch (check.verdict) {
    case tarnzip::Verdict::whole:
        return "ok";
    case tarnzip::Verdict::not_container:
        return "not a container";
    case tarnzip::Verdict::unreadable:
    case tarnzip::Verdict::no_memory:
        return "unreadable";
    default:
        return "damaged";
    }
}

// Builds one entry of the files array. The reason appears only for a file that is not whole, and
// codec and sizes only when there is a codec, so a reader of the JSON has to expect missing keys.
nlohmann::ordered_json CheckJson(const std::string& name, const tarnzip::CheckResult& check)
{
    nlohmann::ordered_json entry = {{"name", JsonName(name)}, {"status", CheckStatusName(check)}};
    if (!check.whole())
        entry["reason"] = check.reason;
    if (check.codec != tarnzip::Codec::none) {
        entry["codec"] = CodecName(check.codec);
        entry["file_bytes"] = check.file_size;
        entry["declared_bytes"] = check.data_size;
        entry["declared_payload_bytes"] = check.payload_size;
    }
    return entry;
}

int RunTestCommand(const ToolArgs& args)
{
    CToolParser parser("test", TEST_USAGE, TEST_HELP);
    bool bQuiet = false, bVerbose = false, bJson = false, bProgress = false, bRecursive = false;
    std::vector<std::string> files;
    CLI::App& app = parser.App();
    app.add_flag("-q,--quiet", bQuiet);
    app.add_flag("-v,--verbose", bVerbose);
    app.add_flag("-r,--recursive", bRecursive);
    app.add_flag("--json", bJson);
    app.add_flag("--progress", bProgress);
    app.add_option("files", files);
    int nExit;
    if (!parser.Parse(args, &nExit))
        return nExit;
    if (files.empty())
        return parser.UsageError("name the files to test");
    bool bNoMatch = false;
    files = ExpandFileOperands(files, &bNoMatch);
    bool bWalkFailed = false;
    // Both -q and --json silence the names of skipped files, even with -v.
    files = ContainerOperands(files, bRecursive, bVerbose && !bQuiet && !bJson, &bWalkFailed);

    // Quiet wins over --progress when both are given.
    CProgressLine line(bQuiet ? PROGRESS_NEVER : bProgress ? PROGRESS_ALWAYS : PROGRESS_AUTO);
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    unsigned nFailed = 0;
    tarnzip::Options options;
    // The callback holds a reference to line, which is declared before options and so outlives it.
    // The total it is offered is dropped, and Start is given 0, so the line shows bytes and rate
    // but no percentage.
    options.progress = [&line](std::uint64_t nDone, std::uint64_t) { line.Update(nDone); };
    for (const std::string& operand : files) {
        const bool bStdin = operand == STDIO_NAME;
        const std::string file = bStdin ? STDIN_LABEL : operand;
        // Starts the clock anew, so the delay before the line appears is counted per file.
        line.Start(Shown(file), 0);
        tarnzip::CheckResult check;
        if (bStdin) {
            // Read once: the verdict comes from the same pass, the stream's
            // length from its end.
            try {
                tarnzip::Reader reader(StdinReader(), options, file);
                check = reader.finish();
            } catch (const tarnzip::Error& e) {
                // The line has to be erased before the error is printed, or the message would be
                // appended to it.
                line.Finish();
                ++nFailed;
                ToolError(file + ": " + FailureText(e));
                continue;
            }
        } else {
            check = tarnzip::check(std::filesystem::u8path(file), options);
        }
        line.Finish();
        const bool bWhole = check.whole();
        nFailed += bWhole ? 0 : 1;
        // With --json a verdict becomes an entry and prints nothing by itself. Otherwise a file
        // that fails is named even under -q.
        if (bJson) {
            entries.push_back(CheckJson(file, check));
        } else if (!bWhole) {
            ToolError(Shown(file) + ": " + check.reason);
        } else if (bVerbose) {
            std::printf("%s: ok (%s, %llu bytes of data in %llu bytes)\n", Shown(file).c_str(),
                        CodecName(check.codec).c_str(), (unsigned long long)check.data_size,
                        (unsigned long long)check.file_size);
        } else if (!bQuiet) {
            std::printf("%s: ok\n", Shown(file).c_str());
        }
    }
    // Printed once after the loop, as the entries form a single document.
    if (bJson)
        PrintJson({{"files", entries}, {"failed", nFailed}});
    // Three files with one damaged give nFailed 1 and the failed exit code. An operand without a
    // match or a folder walk that failed does the same, even when each container that was found is
    // whole.
    return nFailed || bNoMatch || bWalkFailed ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}
