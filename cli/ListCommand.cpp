// tarnzip list (and info): one table of what each file is, as its header
// says, with a totals row for several files.
#include "cli/FolderWalk.h"
#include "cli/ToolCommand.h"
#include "cli/ToolJson.h"
#include "cli/ToolOperands.h"
#include "cli/ToolOutput.h"
#include "cli/ToolParser.h"
#include "cli/ToolStreams.h"
#include "platform/File.h"

#include <tarnzip/tarnzip.h>

#include <algorithm>
#include <cstdio>

namespace {

const char LIST_USAGE[] = "usage: tarnzip list [-Hrv] [--json] FILE...\n";
const char LIST_HELP[] =
    "Shows for each file its codec, the size of the file (compressed), the size\n"
    "of its data (expanded) and the ratio compressed/expanded in percent, as the\n"
    "header says; \"grows\" when the container is larger than its data, and a\n"
    "note when the header does not match the file. A plain file is shown as\n"
    "such. Several files get a totals row. Names with blanks or odd bytes are\n"
    "shown quoted. \"tarnzip info\" is the same command. FILE - reads all of\n"
    "standard input first, for its size.\n\n"
    "  -H, --human-readable  sizes in KiB, MiB, GiB\n"
    "  -r, --recursive       list the files named like containers (.tz, .hsz)\n"
    "                        below each folder named; links are not followed\n"
    "  -v, --verbose         name each file skipped by -r\n"
    "      --json            one JSON document on stdout instead of the table\n"
    "  -h, --help            this text\n"
    "      --version         the version\n\n" TOOL_EXIT_HELP;

// One line of the listing, filled by RunListCommand and read by both printers. nFile is the size
// of the whole input, header included; nData and nPayload are what the header declares. For a
// plain file the printers leave nData aside and take nFile as the expanded size.
struct ListRow {
    std::string name;
    std::string codec;
    uint64_t nFile = 0;
    uint64_t nData = 0;
    uint64_t nPayload = 0;
    bool bContainer = false;
    std::string note;
};

// The header's word against the file's size.
std::string HeaderNote(const ListRow& row)
{
    // The order of these checks matters: a plain file has no header to compare, and a file shorter
    // than a header is answered before the subtraction further down, which would wrap around in
    // unsigned arithmetic.
    if (!row.bContainer)
        return "";
    if (row.nFile < tarnzip::header_size)
        return "the header is cut short";
    // The file has to be header plus payload, to the byte. A header that declares 500 payload
    // bytes on a file with 480 bytes behind the header gives a note naming 500 and 480; extra
    // bytes after the payload give one too.
    if (row.nPayload + tarnzip::header_size != row.nFile)
        return "the header names " + std::to_string(row.nPayload) + " payload bytes, the file holds " +
               std::to_string(row.nFile - tarnzip::header_size);
    return "";
}

void PrintTable(const std::vector<ListRow>& rows, bool bHuman)
{
    struct Line {
        std::string cells[5];
    };
    std::vector<Line> lines;
    // The heading is a line like the data, so its words count towards the column widths.
    lines.push_back({{"codec", "compressed", "expanded", "ratio", "name"}});
    uint64_t nFile = 0, nData = 0;
    for (const ListRow& row : rows) {
        // A plain file counts with its own size on both sides. A container of 40 bytes for 100
        // bytes of data and a plain file of 50 bytes total 90 compressed and 150 expanded; the
        // ratio in the totals row is taken from these sums, not averaged over the rows.
        const uint64_t nExpanded = row.bContainer ? row.nData : row.nFile;
        nFile += row.nFile;
        nData += nExpanded;
        lines.push_back({{row.codec, SizeText(row.nFile, bHuman), SizeText(nExpanded, bHuman),
                          row.bContainer ? RatioText(row.nFile, row.nData) : "-", Shown(row.name)}});
    }
    if (rows.size() > 1)
        lines.push_back({{"total", SizeText(nFile, bHuman), SizeText(nData, bHuman), RatioText(nFile, nData),
                          "(" + std::to_string(rows.size()) + " files)"}});
    // Four widths for five cells: the name comes last and is printed without padding, so a long
    // name does not widen the table.
    size_t nWidth[4] = {};
    for (const Line& line : lines)
        for (int i = 0; i < 4; ++i)
            nWidth[i] = std::max(nWidth[i], line.cells[i].size());
    for (const Line& line : lines)
        std::printf("%-*s  %*s  %*s  %*s  %s\n", (int)nWidth[0], line.cells[0].c_str(), (int)nWidth[1],
                    line.cells[1].c_str(), (int)nWidth[2], line.cells[2].c_str(), (int)nWidth[3], line.cells[3].c_str(),
                    line.cells[4].c_str());
}

void PrintRowsJson(const std::vector<ListRow>& rows)
{
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    uint64_t nFile = 0, nData = 0;
    for (const ListRow& row : rows) {
        const uint64_t nExpanded = row.bContainer ? row.nData : row.nFile;
        nFile += row.nFile;
        nData += nExpanded;
        nlohmann::ordered_json entry = {{"name", JsonName(row.name)},
                                        {"codec", row.codec},
                                        {"compressed_bytes", row.nFile},
                                        {"expanded_bytes", nExpanded}};
        // Null stands for no ratio: for a plain file, and for a container that declares no data,
        // where the division would be by zero. 250 bytes for 1000 bytes of data give 25.0.
        entry["ratio_percent"] = row.bContainer && row.nData
                                     ? nlohmann::ordered_json(100.0 * (double)row.nFile / (double)row.nData)
                                     : nlohmann::ordered_json(nullptr);
        entry["grows"] = row.bContainer && row.nFile > row.nData;
        if (row.bContainer)
            entry["payload_bytes"] = row.nPayload;
        if (!row.note.empty())
            entry["note"] = row.note;
        files.push_back(entry);
    }
    // The total is written for one file or none as well, unlike the totals row of the table, so a
    // script finds the same two top-level keys each time.
    PrintJson({{"files", files},
               {"total", {{"files", rows.size()}, {"compressed_bytes", nFile}, {"expanded_bytes", nData}}}});
}

// The header of standard input, and its length: the stream is read through
// once, nothing of it kept but its first bytes.
tarnzip::Header StandardInputHeader()
{
    const tarnzip::ReadFn read = StdinReader();
    std::vector<std::uint8_t> block(1 << 16);
    std::uint8_t head[tarnzip::header_size];
    std::size_t nHead = 0;
    std::uint64_t nTotal = 0;
    // Reads on to the end even when the header is complete, since the length is known only then.
    // nTake is what head still lacks, which may take several short reads to fill, and is 0 once
    // head is full; from there on blocks are only counted.
    while (std::size_t nGot = read(block.data(), block.size())) {
        const std::size_t nTake = std::min(nGot, sizeof head - nHead);
        std::copy(block.begin(), block.begin() + (std::ptrdiff_t)nTake, head + nHead);
        nHead += nTake;
        nTotal += nGot;
    }
    // nHead is below header_size when the input is shorter than a header, so the true count is
    // passed on.
    tarnzip::Header header = tarnzip::read_header(head, nHead);
    header.file_size = nTotal;
    if (header.codec == tarnzip::Codec::none)
        header.data_size = header.payload_size = nTotal;
    return header;
}

} // namespace

int RunListCommand(const ToolArgs& args)
{
    CToolParser parser("list", LIST_USAGE, LIST_HELP);
    bool bHuman = false, bJson = false, bRecursive = false, bVerbose = false;
    std::vector<std::string> files;
    CLI::App& app = parser.App();
    app.add_flag("-H,--human-readable", bHuman);
    app.add_flag("--json", bJson);
    app.add_flag("-r,--recursive", bRecursive);
    app.add_flag("-v,--verbose", bVerbose);
    app.add_option("files", files);
    int nExit;
    if (!parser.Parse(args, &nExit))
        return nExit;
    if (files.empty())
        return parser.UsageError("name the files to list");
    bool bNoMatch = false;
    files = ExpandFileOperands(files, &bNoMatch);
    bool bWalkFailed = false;
    // With --json the names of skipped files are not asked for, even with -v.
    files = ContainerOperands(files, bRecursive, bVerbose && !bJson, &bWalkFailed);

    std::vector<ListRow> rows;
    // A failed operand or folder only affects the exit code; whatever was found is still listed.
    bool bAllRead = !bNoMatch && !bWalkFailed;
    for (const std::string& operand : files) {
        const bool bStdin = operand == STDIO_NAME;
        const std::string file = bStdin ? STDIN_LABEL : operand;
        tarnzip::Header header;
        try {
            header = bStdin ? StandardInputHeader() : tarnzip::read_header(std::filesystem::u8path(file));
        } catch (const tarnzip::Error& e) {
            if (bStdin)
                ToolError(file + ": " + FailureText(e));
            else
                ToolError(Shown(file) + ": Couldn't open file! (" +
                          (e.os_error() ? TzOsErrorText(e.os_error()) : std::string("cannot be read")) + ")");
            // An input that cannot be read gets an error line and no row, so it is missing from
            // the totals as well.
            bAllRead = false;
            continue;
        }
        ListRow row;
        row.name = file;
        row.bContainer = header.codec != tarnzip::Codec::none;
        row.codec = CodecName(header.codec);
        row.nFile = header.file_size;
        row.nData = header.data_size;
        row.nPayload = header.payload_size;
        // HeaderNote reads the fields set above, so it has to come last.
        row.note = HeaderNote(row);
        rows.push_back(row);
    }
    // JSON is printed even without rows, as an empty array with zero totals. With the table, the
    // notes go to stderr, which leaves stdout to the table alone.
    if (bJson) {
        PrintRowsJson(rows);
    } else if (!rows.empty()) {
        PrintTable(rows, bHuman);
        for (const ListRow& row : rows)
            if (!row.note.empty())
                std::fprintf(stderr, "%s: warning: %s\n", Shown(row.name).c_str(), row.note.c_str());
    }
    // A note does not change the exit code: a container whose header disagrees with its size is
    // still a file that was read.
    return bAllRead ? TOOL_EXIT_OK : TOOL_EXIT_FAILED;
}
