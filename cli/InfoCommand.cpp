// tarnzip info: what each file is, as the library reads its header.
#include "cli/ToolCommand.h"
#include "codec/CompressionTypes.h"
#include "platform/File.h"

#include <tarnzip/tarnzip.h>

#include <cstdio>

namespace {

// The table is indexed by type plus one, so type -1 would read its first entry. Blanks at the end
// of a name are dropped to let it stand in running text.
std::string TrimmedName(int nType)
{
    std::string name = TzToUtf8(g_szCompressionName[nType + 1]);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// One line for one file; false when it cannot be read.
bool PrintInfo(const std::string& path)
{
    tarnzip::Header header;
    try {
        // u8path reads the name as UTF-8, whatever narrow encoding the platform uses.
        header = tarnzip::read_header(std::filesystem::u8path(path));
    } catch (const tarnzip::Error& e) {
        // An os_error of 0 means there is no system text to show, hence the fixed words.
        ToolError(path + ": " + (e.os_error() ? TzOsErrorText(e.os_error()) : "cannot open"));
        return false;
    }
    unsigned long long nFileBytes = header.file_size;
    int nType = static_cast<int>(header.codec);
    if (nType == COMPRESS_NONE) {
        std::printf("%s: plain file (%s), %llu bytes\n", path.c_str(), TrimmedName(nType).c_str(), nFileBytes);
        return true;
    }
    unsigned long long nData = header.data_size, nPayload = header.payload_size;
    // The ratio takes the whole file, header included: 500 bytes holding 2000 show 25.0%. Without
    // data it is set to 100.0 to avoid dividing by zero.
    std::printf("%s: %s, %llu bytes of data in %llu bytes (payload %llu), %.1f%%\n", path.c_str(),
                TrimmedName(nType).c_str(), nData, nFileBytes, nPayload,
                nData ? 100.0 * (double)nFileBytes / (double)nData : 100.0);
    // This test must come first: the next branch takes 16 from an unsigned size, which would wrap
    // for a shorter file. A payload of 984 fits a file of 1000.
    if (nFileBytes < 16)
        std::printf("%s: warning: the header is cut short\n", path.c_str());
    else if (nPayload + 16 != nFileBytes)
        std::printf("%s: warning: the header names %llu payload bytes, the file holds %llu\n", path.c_str(), nPayload,
                    nFileBytes - 16);
    return true;
}

} // namespace

int RunInfoCommand(const ToolArgs& args)
{
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        // Names are only gathered in this loop, so a help flag in any position stops the command
        // before a file is read.
        if (IsHelpFlag(arg)) {
            std::printf("usage: tarnzip info FILE...\n\n"
                        "Shows each file's compression type, the size of its data and of the\n"
                        "file, and the ratio between them. Plain files are shown as such.\n");
            return TOOL_EXIT_OK;
        }
        files.push_back(arg);
    }
    if (files.empty()) {
        ToolError("usage: tarnzip info FILE...");
        return TOOL_EXIT_USAGE;
    }
    bool bAllRead = true;
    // PrintInfo stands left of the && so that the files after a failed one are still shown.
    for (const std::string& path : files)
        bAllRead = PrintInfo(path) && bAllRead;
    return bAllRead ? TOOL_EXIT_OK : TOOL_EXIT_FAILED;
}
