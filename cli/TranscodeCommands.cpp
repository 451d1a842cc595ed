// tarnzip compress and tarnzip expand.
#include "cli/ToolCommand.h"
#include "codec/CompressionTypes.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <tarnzip/tarnzip.h>

#include <cstdio>

namespace {

struct TranscodeOptions {
    bool bForce = false;
    bool bQuiet = false;
    int nType = COMPRESS_LZW;
    std::string source;
    std::string target;
};

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Destination names when none is given. History files keep their name and
// change extension (.hst <-> .hsz); other files gain ".tz" when compressed
// and lose it when expanded; an expanded file without ".tz" gains ".out".
std::string DeriveTarget(const std::string& source, bool bCompress)
{
    std::string stem = source.size() >= 4 ? source.substr(0, source.size() - 4) : source;
    if (bCompress) {
        if (EndsWith(source, ".hst"))
            return stem + ".hsz";
        if (EndsWith(source, ".HST"))
            return stem + ".HSZ";
        return source + ".tz";
    }
    if (EndsWith(source, ".hsz"))
        return stem + ".hst";
    if (EndsWith(source, ".HSZ"))
        return stem + ".HST";
    if (EndsWith(source, ".tz") && source.size() > 3)
        return source.substr(0, source.size() - 3);
    return source + ".out";
}

void PrintHelp(bool bCompress)
{
    if (bCompress)
        std::printf(
            "usage: tarnzip compress [-f] [-q] [--codec lzw|lzss|huffman] SRC [DST]\n\n"
            "Compresses SRC into a TarnZip container, with LZW unless --codec names\n"
            "another codec. A compressed SRC is expanded first, so the result holds\n"
            "its original content.\n\n"
            "Without DST: NAME.hst gives NAME.hsz; any other name gains \".tz\".\n\n"
            "  -f, --force          replace DST when it exists\n"
            "  -q, --quiet          print nothing on success\n"
            "  -c, --codec NAME     lzw (the default), lzss or huffman\n");
    else
        std::printf(
            "usage: tarnzip expand [-f] [-q] SRC [DST]\n\n"
            "Expands SRC, whatever codec its header names, into a plain file.\n"
            "A plain SRC is copied as it is.\n\n"
            "Without DST: NAME.hsz gives NAME.hst, NAME.tz gives NAME, and any\n"
            "other name gains \".out\".\n\n"
            "  -f, --force   replace DST when it exists\n"
            "  -q, --quiet   print nothing on success\n");
}

// The compression type of a codec name, or COMPRESS_NONE for an unknown one.
int CodecType(const std::string& name)
{
    if (name == "lzw")
        return COMPRESS_LZW;
    if (name == "lzss")
        return COMPRESS_LZSS;
    if (name == "huffman")
        return COMPRESS_HUFFMAN;
    return COMPRESS_NONE;
}

int ParseOptions(const ToolArgs& args, bool bCompress, TranscodeOptions& options)
{
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsHelpFlag(arg)) {
            PrintHelp(bCompress);
            return TOOL_EXIT_OK;
        }
        if (arg == "-f" || arg == "--force") {
            options.bForce = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.bQuiet = true;
        } else if (bCompress && (arg == "-c" || arg == "--codec" || arg.compare(0, 8, "--codec=") == 0)) {
            std::string name;
            if (arg.size() >= 8) {
                name = arg.substr(8);
            } else if (i + 1 < args.size()) {
                name = args[++i];
            } else {
                ToolError("'" + arg + "' needs a codec name: lzw, lzss or huffman");
                return TOOL_EXIT_USAGE;
            }
            options.nType = CodecType(name);
            if (options.nType == COMPRESS_NONE) {
                ToolError("unknown codec '" + name + "' (use lzw, lzss or huffman)");
                return TOOL_EXIT_USAGE;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
            ToolError("unknown option '" + arg + "'");
            return TOOL_EXIT_USAGE;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        ToolError(std::string("usage: tarnzip ") +
                  (bCompress ? "compress [-f] [-q] [--codec lzw|lzss|huffman]" : "expand [-f] [-q]") + " SRC [DST]");
        return TOOL_EXIT_USAGE;
    }
    options.source = positional[0];
    options.target = positional.size() == 2 ? positional[1] : DeriveTarget(options.source, bCompress);
    if (!bCompress)
        options.nType = COMPRESS_NONE;
    return -1;
}

std::string Ratio(uint64_t nPart, uint64_t nWhole)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.1f%%", nWhole ? 100.0 * (double)nPart / (double)nWhole : 100.0);
    return sz;
}

int RunTranscode(const ToolArgs& args, bool bCompress)
{
    TranscodeOptions options;
    int nExit = ParseOptions(args, bCompress, options);
    if (nExit >= 0)
        return nExit;
    TzString source = TzFromUtf8(options.source);
    TzString target = TzFromUtf8(options.target);
    if (!options.bForce && TzPathExists(target.c_str())) {
        ToolError(options.target + ": already exists (use -f to replace it)");
        return TOOL_EXIT_FAILED;
    }
    tarnzip::FileStats result;
    try {
        const std::filesystem::path src = std::filesystem::u8path(options.source);
        const std::filesystem::path dst = std::filesystem::u8path(options.target);
        result = bCompress ? tarnzip::compress_file(src, dst, static_cast<tarnzip::Codec>(options.nType))
                           : tarnzip::expand_file(src, dst);
    } catch (const tarnzip::Error& e) {
        ToolError(e.what());
        return TOOL_EXIT_FAILED;
    }
    if (!options.bQuiet)
        std::printf("%s %s -> %s (%llu -> %llu bytes, %s)\n", bCompress ? "compressed" : "expanded",
                    options.source.c_str(), options.target.c_str(), (unsigned long long)result.source_size,
                    (unsigned long long)result.target_size, Ratio(result.target_size, result.source_size).c_str());
    return TOOL_EXIT_OK;
}

} // namespace

int RunCompressCommand(const ToolArgs& args)
{
    return RunTranscode(args, true);
}

int RunExpandCommand(const ToolArgs& args)
{
    return RunTranscode(args, false);
}
