// tarnzip test: reads every container through to its end, writing nothing,
// and says for each whether it is whole.
#include "cli/ProgressLine.h"
#include "cli/TestCommand.h"
#include "cli/ToolCommand.h"
#include "cli/ToolJson.h"
#include "cli/ToolOutput.h"
#include "cli/ToolParser.h"
#include "cli/StreamTranscode.h"
#include "codec/CompressionTypes.h"

#include <cstdio>

namespace {

const char TEST_USAGE[] = "usage: tarnzip test [-qv] [--json] [--progress] FILE...\n";
const char TEST_HELP[] =
    "Reads each container through to its end without writing anything, and\n"
    "says whether it is whole: the payload ends where the header says, the end\n"
    "code is where it should be, and the data has the size the header declares.\n"
    "A damaged container is named with the reason (\"ends 1234 bytes early\").\n"
    "A file without a TarnZip magic is \"not a container\" and fails the test.\n"
    "FILE - reads standard input.\n"
    "The format holds no checksum: test proves the structure, not the content.\n\n"
    "  -q, --quiet     print only the files that fail\n"
    "  -v, --verbose   also print codec and sizes of each whole container\n"
    "      --json      one JSON document on stdout instead of lines\n"
    "      --progress  show the progress line even off a terminal\n"
    "  -h, --help      this text\n"
    "      --version   the version\n\n" TOOL_EXIT_HELP;

void OnCheckProgress(uint64_t nDone, uint64_t nTotal, void* pContext)
{
    static_cast<CProgressLine*>(pContext)->Update(nDone);
    (void)nTotal;
}

} // namespace

const char* CheckStatusName(const CContainerCheck& check)
{
    switch (check.m_nVerdict) {
    case CONTAINER_WHOLE:
        return "ok";
    case CONTAINER_NOT_CONTAINER:
        return "not a container";
    case CONTAINER_UNREADABLE:
    case CONTAINER_NO_MEMORY:
        return "unreadable";
    default:
        return "damaged";
    }
}

std::string CodecName(int nType)
{
    switch (nType) {
    case COMPRESS_HUFFMAN:
        return "huffman";
    case COMPRESS_LZSS:
        return "lzss";
    case COMPRESS_LZW:
        return "lzw";
    default:
        return "plain";
    }
}

nlohmann::ordered_json CheckJson(const std::string& name, const CContainerCheck& check)
{
    nlohmann::ordered_json entry = {{"name", JsonName(name)}, {"status", CheckStatusName(check)}};
    if (check.m_nVerdict != CONTAINER_WHOLE)
        entry["reason"] = CheckText(check);
    if (IsCompressedType(check.m_nType)) {
        entry["codec"] = CodecName(check.m_nType);
        entry["file_bytes"] = check.m_nFileBytes;
        entry["declared_bytes"] = check.m_nDeclaredData;
        entry["declared_payload_bytes"] = check.m_nDeclaredPayload;
    }
    return entry;
}

int RunTestCommand(const ToolArgs& args)
{
    CToolParser parser("test", TEST_USAGE, TEST_HELP);
    bool bQuiet = false, bVerbose = false, bJson = false, bProgress = false;
    std::vector<std::string> files;
    CLI::App& app = parser.App();
    app.add_flag("-q,--quiet", bQuiet);
    app.add_flag("-v,--verbose", bVerbose);
    app.add_flag("--json", bJson);
    app.add_flag("--progress", bProgress);
    app.add_option("files", files);
    int nExit;
    if (!parser.Parse(args, &nExit))
        return nExit;
    if (files.empty())
        return parser.UsageError("name the files to test");

    CProgressLine line(bQuiet ? PROGRESS_NEVER : bProgress ? PROGRESS_ALWAYS : PROGRESS_AUTO);
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    unsigned nFailed = 0;
    for (const std::string& operand : files) {
        CContainerCheck check;
        const bool bStdin = operand == STDIO_NAME;
        const std::string file = bStdin ? STDIN_LABEL : operand;
        line.Start(Shown(file), 0);
        CSpoolFile spool;
        if (bStdin) {
            // The check needs the whole stream's size against the header's.
            TranscodeResult result;
            if (!SpoolStandardInput(spool, &result, nullptr)) {
                line.Finish();
                ++nFailed;
                ToolError((result.strPath.empty() ? file : Shown(TzToUtf8(result.strPath))) + ": " +
                          FailureText(result));
                continue;
            }
        }
        check.Run(bStdin ? spool.GetPath() : TzFromUtf8(file).c_str(), OnCheckProgress, &line);
        line.Finish();
        const bool bWhole = check.m_nVerdict == CONTAINER_WHOLE;
        nFailed += bWhole ? 0 : 1;
        if (bJson) {
            entries.push_back(CheckJson(file, check));
        } else if (!bWhole) {
            ToolError(Shown(file) + ": " + CheckText(check));
        } else if (bVerbose) {
            std::printf("%s: ok (%s, %llu bytes of data in %llu bytes)\n", Shown(file).c_str(),
                        CodecName(check.m_nType).c_str(), (unsigned long long)check.m_nDeclaredData,
                        (unsigned long long)check.m_nFileBytes);
        } else if (!bQuiet) {
            std::printf("%s: ok\n", Shown(file).c_str());
        }
    }
    if (bJson)
        PrintJson({{"files", entries}, {"failed", nFailed}});
    return nFailed ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}
