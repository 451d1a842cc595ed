// tarnzip compress and tarnzip expand: every file named, each into its
// derived name (or -o), standard input and output for "-" and -c, folders
// with -r.
#include "cli/FolderWalk.h"
#include "cli/ProgressLine.h"
#include "cli/ToolCommand.h"
#include "cli/ToolOperands.h"
#include "cli/ToolOutput.h"
#include "cli/ToolParser.h"
#include "cli/ToolStreams.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ShellOperands.h"
#include "platform/StdStream.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <tarnzip/stream.h>

namespace {

namespace fs = std::filesystem;

// Also printed alone with a usage error, directly followed by another line, so it must end with a
// newline.
const char COMPRESS_USAGE[] =
    "usage: tarnzip compress [-cfkqrv] [--rm] [--codec lzw|lzss|huffman] [-o DST] [--progress] [FILE...]\n";
// TOOL_EXIT_HELP at the end is a macro because only a literal can join this one at compile time.
const char COMPRESS_HELP[] =
    "Compresses each FILE into a TarnZip container, with LZW unless --codec\n"
    "names another codec: NAME.hst gives NAME.hsz, any other name gains \".tz\".\n"
    "A FILE of \"-\", or none at all, is standard input, and goes to standard\n"
    "output. A container is never compressed again (\"already a TarnZip\n"
    "container\") unless -f: then its bytes are compressed as they are, and\n"
    "expanding the result gives the container back.\n"
    "Sources are kept, as zstd keeps them; --rm removes each source once its\n"
    "container is complete under its final name, if it is still the file read.\n"
    "Without -f nothing is replaced, not even a file that appears meanwhile.\n\n"
    "  -o, --output DST   write the container as DST (one FILE only; - is stdout)\n"
    "  -c, --stdout       write the container on standard output (one FILE only)\n"
    "  -f, --force        replace existing files; compress containers; write to a\n"
    "                     terminal\n"
    "      --rm           remove each source after its container is complete\n"
    "  -k, --keep         keep the sources (the default)\n"
    "  -r, --recursive    compress the files below each folder named, except those\n"
    "                     that already are containers\n"
    "      --codec NAME   lzw (the default), lzss or huffman\n"
    "  -q, --quiet        print only errors\n"
    "  -v, --verbose      also print the speed, and each file (or link, or\n"
    "                     special file) skipped by -r\n"
    "      --progress     show the progress line even off a terminal\n"
    "  -h, --help         this text\n"
    "      --version      the version\n\n"
    "Output to a pipe is spooled in a temporary file in $TMPDIR first (the\n"
    "container's header needs both sizes before the payload).\n\n" TOOL_EXIT_HELP;

const char EXPAND_USAGE[] = "usage: tarnzip expand [-cfkqrv] [--rm] [-o DST] [--threads N] [--progress] [FILE...]\n";
const char EXPAND_HELP[] =
    "Expands each FILE, whatever codec its header names: NAME.hsz gives\n"
    "NAME.hst, NAME.tz gives NAME, and any other name gains \".out\". A FILE of\n"
    "\"-\", or none at all, is standard input, and goes to standard output. A\n"
    "file that is not a container is refused (\"not a TarnZip container\")\n"
    "unless -f: then it is copied as it is.\n"
    "Sources are kept, as zstd keeps them; --rm removes each source once its\n"
    "expanded file is complete under its final name, if it passed the check\n"
    "of test on the same pass and is still the file read (on one thread).\n"
    "Without -f nothing is replaced, not even a file that appears meanwhile.\n\n"
    "  -o, --output DST   write the expanded file as DST (one FILE only; - is stdout)\n"
    "  -c, --stdout       write the expanded data on standard output\n"
    "  -f, --force        replace existing files; copy files that are no container\n"
    "      --rm           remove each source after its expanded file is complete\n"
    "  -k, --keep         keep the sources (the default)\n"
    "  -r, --recursive    expand the containers below each folder named\n"
    "  -T, --threads N    expand an LZW file into a file on up to N threads at\n"
    "                     once (default: the number of processors; 1: one)\n"
    "  -q, --quiet        print only errors\n"
    "  -v, --verbose      also print the speed, and each file (or link, or\n"
    "                     special file) skipped by -r\n"
    "      --progress     show the progress line even off a terminal\n"
    "  -h, --help         this text\n"
    "      --version      the version\n\n" TOOL_EXIT_HELP;

// What the command line asked for. RunTranscode fills it through CLI11 and then checks the fields
// against each other; CTranscodeRun only reads it.
struct TranscodeOptions {
    bool bCompress = true;
    bool bForce = false;
    bool bQuiet = false;
    bool bVerbose = false;
    bool bStdout = false;
    bool bRemove = false;
    // Changes nothing by itself, since keeping is the default; it is read only to refuse --rm
    // beside it.
    bool bKeep = false;
    bool bRecursive = false;
    bool bProgress = false;
    std::string codec = "lzw";
    // Kept as text so that ParseToolNumber judges it, the "0x" form included. Empty means that the
    // option was not given.
    std::string threads;
    // The number parsed from threads, or else the processor count. Only Transcode hands it to the
    // library; TranscodeStream does not use it.
    UINT nThreads = 1;
    std::string output;
    std::vector<std::string> files;
    tarnzip::Codec targetCodec = tarnzip::Codec::lzw; // Codec::none for expand
};

bool EndsWith(const std::string& s, const std::string& suffix)
{
    // The size test comes first, since the subtraction would wrap around for a name shorter than
    // the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Destination names when none is given. History files keep their name and
// change extension (.hst <-> .hsz); other files gain ".tz" when compressed
// and lose it when expanded; an expanded file without ".tz" gains ".out".
std::string DeriveTarget(const std::string& source, bool bCompress)
{
    // Used only where an extension of four characters has matched, so the whole name that a
    // shorter source leaves here is never taken.
    std::string stem = source.size() >= 4 ? source.substr(0, source.size() - 4) : source;
    if (bCompress) {
        // Only the spellings all in lower or all in upper case are matched, and the new extension
        // keeps that case. "a.Hst" counts as any other name and becomes "a.Hst.tz".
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
    // A name that is nothing but ".tz" would leave no file name behind, so "dir/.tz" falls through
    // and becomes "dir/.tz.out".
    if (EndsWith(source, ".tz") && source.size() > 3 && source[source.size() - 4] != '/')
        return source.substr(0, source.size() - 3);
    return source + ".out";
}

// The codec of a codec name, or Codec::none for an unknown one.
tarnzip::Codec CodecOf(const std::string& name)
{
    if (name == "lzw")
        return tarnzip::Codec::lzw;
    if (name == "lzss")
        return tarnzip::Codec::lzss;
    if (name == "huffman")
        return tarnzip::Codec::huffman;
    // RunTranscode turns this into a usage error for compress. Names match exactly, so "LZW" ends
    // here too.
    return tarnzip::Codec::none;
}

// The progress line, fed by the library's calls.
class CLineProgress {
public:
    explicit CLineProgress(CProgressLine& line) : m_line(line) {}
    void OnTranscodeProgress(uint64_t nDone, uint64_t nTotal)
    {
        // The line is started by the first call after Begin, when the total is known, and again if
        // the total changes. Begin itself does not touch the line, so a file that fails before any
        // progress never starts it.
        if (nTotal != m_nTotal) {
            m_nTotal = nTotal;
            m_line.Start(m_label, nTotal);
        }
        m_line.Update(nDone);
    }
    void Begin(const std::string& label)
    {
        m_label = label;
        // Stands for "no total seen yet". Zero would not do, as an empty file may report a total
        // of 0 and must still start the line.
        m_nTotal = UINT64_MAX;
    }

private:
    CProgressLine& m_line;
    std::string m_label;
    uint64_t m_nTotal = UINT64_MAX;
};

// Works through the operands of one command, one after another. A source is opened once as a
// Reader, which then goes to Transcode (file to file) or TranscodeStream (a standard stream on at
// least one side). A failure is printed and remembered by Fail, and the next operand still runs;
// ExitStatus tells at the end whether there was one.
class CTranscodeRun {
public:
    // When --quiet and --progress are both given, quiet wins.
    explicit CTranscodeRun(const TranscodeOptions& options)
        : m_options(options),
          m_line(options.bQuiet      ? PROGRESS_NEVER
                 : options.bProgress ? PROGRESS_ALWAYS
                                     : PROGRESS_AUTO),
          m_progress(m_line)
    {
    }

    // One operand: a file, "-", or a folder (with -r).
    void RunOperand(const std::string& operand);
    int ExitStatus() const { return m_bFailed ? TOOL_EXIT_FAILED : TOOL_EXIT_OK; }

private:
    void RunFolder(const std::string& folder);
    void RunFile(const std::string& source, bool bFromWalk);
    void RunStandardInput();
    // Transcodes the file in has open, at source (shown as name), to its
    // destination, through the handle in holds.
    void Transcode(tarnzip::Reader& in, const TzString& source, const std::string& name);
    // compress -f of a container takes its bytes as they stand, so that
    // expanding the result gives the container back.
    bool WrapIfForced(tarnzip::Reader& in, const std::string& name);
    // Standard input into its destination, or a file onto standard output,
    // a piece at a time through the library's Reader and Writer: nothing is
    // spooled but a container written to a pipe. name is the source as
    // shown; in is open on it.
    void TranscodeStream(tarnzip::Reader& in, const std::string& name, const std::string& sourcePath);
    // The call's progress, told to the line.
    tarnzip::Options StreamOptions()
    {
        tarnzip::Options options;
        // The callback holds this, so a Reader or Writer made with these options must not be used
        // after the run is gone.
        options.progress = [this](std::uint64_t nDone, std::uint64_t nTotal) {
            m_progress.OnTranscodeProgress(nDone, nTotal);
        };
        // Without -f the library refuses an existing destination itself. That covers a file that
        // appears after the early tests in Transcode and TranscodeStream.
        options.replace = m_options.bForce;
        return options;
    }
    // --rm kept the source: why, as the library tells it in e.removal().
    void FailRemoval(const tarnzip::Error& e, const std::string& name, const std::string& target);
    void Fail(const std::string& text)
    {
        // The progress line is finished first, so that the error does not run into it.
        m_line.Finish();
        ToolError(text);
        m_bFailed = true;
    }
    void Report(const std::string& name, const std::string& target, uint64_t nSource, uint64_t nTarget, uint64_t nData,
                double dSeconds);
    bool ToStandardOutput(const std::string& source) const
    {
        // Standard input goes to standard output unless -o names a file; a named file goes there
        // only with -c or "-o -".
        return m_options.bStdout || m_options.output == STDIO_NAME ||
               (source == STDIO_NAME && m_options.output.empty());
    }

    // Held by reference, so the options must outlive the run.
    const TranscodeOptions& m_options;
    // Must stay declared before m_progress, which is constructed with a reference to it.
    CProgressLine m_line;
    CLineProgress m_progress;
    bool m_bFailed = false;
};

void CTranscodeRun::RunOperand(const std::string& operand)
{
    // Tested before the file system is asked, so a file that is really called "-" has to be given
    // as "./-".
    if (operand == STDIO_NAME)
        return RunStandardInput();
    const TzString path = TzFromUtf8(operand);
    if (TzIsDirectory(path.c_str())) {
        if (!m_options.bRecursive)
            return Fail(DisplayName(operand) + ": is a folder (use -r to work on the files below it)");
        return RunFolder(operand);
    }
    RunFile(operand, false);
}

void CTranscodeRun::RunFolder(const std::string& folder)
{
    std::vector<WalkEntry> entries;
    std::string error;
    // Whatever a failed walk did collect is still worked on; the failure already decides the exit
    // status.
    if (!WalkFolder(folder, &entries, &error))
        Fail(DisplayName(folder) + ": " + error);
    for (const WalkEntry& entry : entries) {
        if (!entry.pszSkip)
            RunFile(entry.path, true);
        else if (m_options.bVerbose && !m_options.bQuiet)
            std::printf("skipped %s: %s\n", DisplayName(entry.path).c_str(), entry.pszSkip);
    }
}

void CTranscodeRun::RunFile(const std::string& source, bool bFromWalk)
{
    const TzString path = TzFromUtf8(source);
    // A pipe or device is never opened: reading one could wait for ever.
    TzFileInfo info;
    // A path about which nothing can be found out passes this test, and opening it below then
    // reports the reason.
    if (TzGetFileInfo(path.c_str(), &info, TRUE) && info.nKind != TZ_FILE_REGULAR)
        return Fail(DisplayName(source) + ": not a regular file");
    m_progress.Begin(DisplayName(source));
    // The one handle on the source gives its header; the stream path reads
    // on through it.
    std::optional<tarnzip::Reader> in;
    try {
        in.emplace(fs::u8path(source), StreamOptions());
    } catch (const tarnzip::Error& e) {
        // Nothing of it can be read: a walk has nothing to expand there.
        if (bFromWalk && !m_options.bCompress) {
            if (m_options.bVerbose && !m_options.bQuiet)
                std::printf("skipped %s: not a TarnZip container\n", DisplayName(source).c_str());
            return;
        }
        return Fail(Shown(e.path() == source ? source : e.path()) + ": " + FailureText(e));
    }
    const bool bContainer = in->header().codec != tarnzip::Codec::none;
    // Compress skips containers, expand skips everything else. This comes before WrapIfForced, so
    // -f does not make a walk compress containers again; only a container named directly is
    // wrapped.
    if (bFromWalk && (m_options.bCompress == bContainer)) {
        // A walk skips what is done already, or has nothing to expand.
        if (m_options.bVerbose && !m_options.bQuiet)
            std::printf("skipped %s: %s\n", DisplayName(source).c_str(),
                        bContainer ? "already a TarnZip container" : "not a TarnZip container");
        return;
    }
    // On false the failure has been reported already.
    if (!WrapIfForced(*in, source))
        return;
    if (ToStandardOutput(source))
        return TranscodeStream(*in, source, source);
    // Only here can --rm take effect, since RunTranscode refuses it together with standard output.
    Transcode(*in, path, source);
}

bool CTranscodeRun::WrapIfForced(tarnzip::Reader& in, const std::string& name)
{
    // Without -f a container is let through unchanged, and the caller's next step refuses it with
    // a message.
    if (!m_options.bCompress || !m_options.bForce || in.header().codec == tarnzip::Codec::none)
        return true;
    try {
        in.as_is();
    } catch (const tarnzip::Error& e) {
        Fail(Shown(name) + ": " + FailureText(e));
        return false;
    }
    return true;
}

void CTranscodeRun::RunStandardInput()
{
    m_progress.Begin("reading standard input");
    std::optional<tarnzip::Reader> in;
    try {
        in.emplace(StdinReader(), StreamOptions(), STDIN_LABEL);
    } catch (const tarnzip::Error& e) {
        return Fail(std::string(STDIN_LABEL) + ": " + FailureText(e));
    }
    // The empty path tells TranscodeStream that the data comes from standard input and not from a
    // file.
    if (WrapIfForced(*in, STDIN_LABEL))
        TranscodeStream(*in, STDIN_LABEL, "");
}

void CTranscodeRun::TranscodeStream(tarnzip::Reader& in, const std::string& name, const std::string& sourcePath)
{
    const bool bContainer = in.header().codec != tarnzip::Codec::none;
    // Both refusals come before a Writer exists, so a refused source neither creates nor replaces
    // a destination.
    if (!m_options.bForce && m_options.bCompress && bContainer)
        return Fail(Shown(name) + ": already a TarnZip container (use -f to compress it as it is)");
    if (!m_options.bForce && !m_options.bCompress && !bContainer)
        return Fail(Shown(name) + ": not a TarnZip container (use -f to copy it as it is)");
    // An empty path is turned back into "-", the name by which ToStandardOutput knows standard
    // input.
    const bool bStdout = ToStandardOutput(sourcePath.empty() ? STDIO_NAME : sourcePath);
    // Only container bytes are held back from a terminal; expanded data may well be read there.
    if (bStdout && m_options.bCompress && !m_options.bForce && TzIsTerminal(TZ_STDOUT))
        return Fail("compressed data is not written to a terminal (use -f to force it)");
    // The output option cannot be empty when it is used here: a named file comes to this method
    // only for standard output, and standard input without -o goes there too.
    const std::string target = bStdout ? STDOUT_LABEL : m_options.output;
    const auto start = std::chrono::steady_clock::now();
    const tarnzip::Codec codec = m_options.targetCodec;
    tarnzip::FileStats stats;
    // The line is told the Reader's progress, which knows the total; the
    // Writer's (its data so far, of no known total) would redraw it
    // without one in between.
    tarnzip::Options writing = StreamOptions();
    writing.progress = nullptr;
    try {
        // Named by the caller when it is standard input, else by the path.
        std::optional<tarnzip::Writer> out;
        if (bStdout) {
            out.emplace(StdoutWriter(), codec, writing);
        } else {
            if (TzIsDirectory(TzFromUtf8(target).c_str()))
                return Fail(DisplayName(target) + ": is a folder, not a file to write");
            // Only saves the work. The Writer has the same rule through its replace option and
            // reports a file that appears later as ErrorKind::exists, handled below.
            if (!m_options.bForce && TzPathExists(TzFromUtf8(target).c_str()))
                return Fail(DisplayName(target) + ": exists; not replaced (use -f to replace it)");
            out.emplace(std::filesystem::u8path(target), codec, writing);
            out->copy_attributes(in);
        }
        // One buffer of 1 MiB serves for all pieces, so it does not grow with the input.
        std::vector<char> piece(1u << 20);
        // A count of 0 ends the data. A failed read or write throws instead, and the Writer is
        // then destroyed without finish().
        while (std::size_t n = in.read(piece.data(), piece.size()))
            out->write(piece.data(), n);
        // Inside the try block because completing the output can fail as well; the sizes for the
        // report come from here.
        stats = out->finish();
    } catch (const tarnzip::Error& e) {
        if (e.kind() == tarnzip::ErrorKind::exists)
            return Fail(DisplayName(target) + ": exists; not replaced (it appeared while " + Shown(name) + " was " +
                        (m_options.bCompress ? "compressed" : "expanded") + ")");
        // The standard output has no name; the source is named as the user did.
        const std::string where = e.path().empty()                             ? std::string(STDOUT_LABEL)
                                  : e.path() == sourcePath || e.path() == name ? name
                                                                               : e.path();
        // Shown leaves the labels of the streams unquoted and escapes a real path.
        return Fail(Shown(where) + ": " + FailureText(e));
    }
    m_line.Finish();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The source size is what the Reader has taken in, as a pipe on standard input has no size to
    // ask for beforehand.
    Report(name, target, in.source_read(), stats.target_size, stats.data_size, elapsed.count());
}

void CTranscodeRun::Transcode(tarnzip::Reader& in, const TzString& source, const std::string& name)
{
    const bool bContainer = in.header().codec != tarnzip::Codec::none;
    // The same two refusals as in TranscodeStream, made before the destination is looked at.
    if (!m_options.bForce && m_options.bCompress && bContainer)
        return Fail(Shown(name) + ": already a TarnZip container (use -f to compress it as it is)");
    if (!m_options.bForce && !m_options.bCompress && !bContainer)
        return Fail(Shown(name) + ": not a TarnZip container (use -f to copy it as it is)");

    const auto start = std::chrono::steady_clock::now();
    // The name is derived from the source as the user typed it, so the result lands in the same
    // folder as the source.
    const std::string target = m_options.output.empty() ? DeriveTarget(name, m_options.bCompress) : m_options.output;
    const TzString targetPath = TzFromUtf8(target);
    // Tested with -f as well: force replaces files, not folders.
    if (TzIsDirectory(targetPath.c_str()))
        return Fail(DisplayName(target) + ": is a folder, not a file to write");
    // One file under two names (./a, a hard link, a linked folder) is
    // never written over itself. A destination that is a link is
    // replaced as a name, so its own identity counts there.
    if (in.same_file(fs::u8path(target)))
        return Fail(DisplayName(name) + " and " + DisplayName(target) + " are the same file; nothing was done");
    // Only saves the work: the move into place decides (below).
    TzFileInfo targetInfo;
    if (!m_options.bForce && TzGetFileInfo(targetPath.c_str(), &targetInfo, FALSE))
        return Fail(DisplayName(target) + ": exists; not replaced (use -f to replace it)");
    // The library reads on through the handle in holds: the file checked,
    // transcoded and removed is the one opened.
    tarnzip::Options options = StreamOptions();
    // Removal is left to the library, which has the source open and can tell whether the name
    // still leads to that file. A source it keeps comes back as an Error with removal() filled in.
    options.remove_source = m_options.bRemove;
    // Set for compress as well, which has no -T; the value is then the processor count.
    options.threads = m_options.nThreads;
    tarnzip::FileStats stats;
    try {
        stats = m_options.bCompress ? tarnzip::compress_file(in, fs::u8path(target), m_options.targetCodec, options)
                                    : tarnzip::expand_file(in, fs::u8path(target), options);
    } catch (const tarnzip::Error& e) {
        // Must come first: any value but none means that the failure concerns removing the source,
        // not writing the destination, and needs a different message.
        if (e.removal().kept != tarnzip::Kept::none)
            return FailRemoval(e, name, target);
        if (e.kind() == tarnzip::ErrorKind::exists)
            return Fail(DisplayName(target) + ": exists; not replaced (it appeared while " + Shown(name) + " was " +
                        (m_options.bCompress ? "compressed" : "expanded") + "; " + Shown(name) + " is kept)");
        // The reason is worked out on the real file, the message names it
        // as the user did.
        return Fail(Shown(e.path() == TzToUtf8(source) ? name : e.path()) + ": " + FailureText(e));
    }
    // Finished before Report prints, so that the two do not share a line.
    m_line.Finish();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Report(name, target, stats.source_size, stats.target_size, stats.data_size, elapsed.count());
}

// Tells what became of a source that --rm did not remove, with a sentence for each outcome. All of
// them go through Fail, so the exit status is 1 even where the destination is complete.
void CTranscodeRun::FailRemoval(const tarnzip::Error& e, const std::string& name, const std::string& target)
{
    const tarnzip::Removal& removal = e.removal();
    const std::string kept = DisplayName(name) + ": ";
    const std::string written = "; written to " + DisplayName(target) + ", ";
    // Filled when the source now lies under another name because its own was taken again; without
    // it the user could not find the file.
    const std::string where = removal.kept_as.empty()
                                  ? ""
                                  : " (as " + DisplayName(removal.kept_as) + ": its name was taken again)";
    switch (removal.kept) {
    case tarnzip::Kept::unchecked:
        return Fail(kept + "not checked as it was read" + written + "the source is kept");
    case tarnzip::Kept::damaged:
        return Fail(kept + removal.check_reason + written + "the source is kept");
    // Nothing is left to be kept here, so neither the "kept" wording nor the place is added.
    case tarnzip::Kept::gone:
        return Fail(kept + "removed by another hand before --rm came to it");
    case tarnzip::Kept::replaced:
        return Fail(kept + "another file took this name after it was read" + written + "that file is kept" + where);
    case tarnzip::Kept::changed:
        return Fail(kept + "changed while it was read" + written + "it is kept" + where);
    // A source that could not be removed gets the closing message, which adds the system's reason.
    // Transcode does not call this method with none; it is listed so that the switch names the
    // value.
    case tarnzip::Kept::not_removed:
    case tarnzip::Kept::none:
        break;
    }
    Fail(kept + "written to " + DisplayName(target) + ", but it could not be removed (" + e.reason() + ")" + where);
}

void CTranscodeRun::Report(const std::string& name, const std::string& target, uint64_t nSource, uint64_t nTarget,
                           uint64_t nData, double dSeconds)
{
    // On standard output the data is what is printed: lines only when asked.
    const bool bStdout = target == STDOUT_LABEL;
    if (m_options.bQuiet || (bStdout && !m_options.bVerbose))
        return;
    // stderr when the data itself fills stdout, so that the report does not end up inside a
    // container or an expanded file.
    FILE* out = bStdout ? stderr : stdout;
    // The ratio is compressed to expanded in both directions, so the two sizes change places: 4000
    // bytes compressed to 1000 give 25.0%, and so does a container of 1000 bytes expanded to 4000.
    const uint64_t nCompressed = m_options.bCompress ? nTarget : nSource;
    const uint64_t nExpanded = m_options.bCompress ? nSource : nTarget;
    std::fprintf(out, "%s %s -> %s (%llu -> %llu bytes, %s)", m_options.bCompress ? "compressed" : "expanded",
                 Shown(name).c_str(), Shown(target).c_str(), (unsigned long long)nSource, (unsigned long long)nTarget,
                 RatioText(nCompressed, nExpanded).c_str());
    // The speed counts the data, not the container, in millions of bytes: 50000000 bytes in 2 s
    // give 25.0 MB/s. A time of zero prints 0.0 instead of dividing by it.
    if (m_options.bVerbose)
        std::fprintf(out, ", %.1f MB/s, %.2f s", dSeconds > 0 ? (double)nData / dSeconds / 1e6 : 0.0, dSeconds);
    std::fprintf(out, "\n");
}

// Runs either command: declares the options, parses the line, checks the combinations, then hands
// each operand to CTranscodeRun. The checks all come before the first operand is worked on, so a
// usage error never leaves a part of the files done.
int RunTranscode(const ToolArgs& args, bool bCompress)
{
    TranscodeOptions options;
    options.bCompress = bCompress;
    CToolParser parser(bCompress ? "compress" : "expand", bCompress ? COMPRESS_USAGE : EXPAND_USAGE,
                       bCompress ? COMPRESS_HELP : EXPAND_HELP);
    CLI::App& app = parser.App();
    // CLI11 keeps references to these fields and fills them during Parse, so options must not move
    // before then.
    app.add_option("-o,--output", options.output);
    app.add_flag("-c,--stdout", options.bStdout);
    app.add_flag("-f,--force", options.bForce);
    app.add_flag("--rm", options.bRemove);
    app.add_flag("-k,--keep", options.bKeep);
    app.add_flag("-r,--recursive", options.bRecursive);
    app.add_flag("-q,--quiet", options.bQuiet);
    app.add_flag("-v,--verbose", options.bVerbose);
    app.add_flag("--progress", options.bProgress);
    // Each command knows only one of the two, so --codec with expand, or --threads with compress,
    // is a usage error from the parser.
    if (bCompress)
        app.add_option("--codec", options.codec);
    else
        app.add_option("-T,--threads", options.threads);
    app.add_option("files", options.files);
    int nExit;
    // nExit is set only when Parse returns false, after help, the version or a usage error.
    if (!parser.Parse(args, &nExit))
        return nExit;

    options.targetCodec = bCompress ? CodecOf(options.codec) : tarnzip::Codec::none;
    // none is both the value for expand and the answer for an unknown name, so only compress may
    // take it as an error.
    if (bCompress && options.targetCodec == tarnzip::Codec::none)
        return parser.UsageError("unknown codec '" + options.codec + "' (use lzw, lzss or huffman)");
    // The processor count stands unless --threads was given. An option given with an empty value
    // does not get here, as Parse refuses it.
    int nThreads = (int)TzProcessorCount();
    if (!options.threads.empty() && (!ParseToolNumber(options.threads, &nThreads) || nThreads < 1))
        return parser.UsageError("--threads must be a number of threads, at least 1, not '" + options.threads + "'");
    options.nThreads = (UINT)nThreads;
    // Must come before the patterns are expanded: when none of them matches, the list ends up
    // empty and the command stops with a failure instead of waiting on standard input.
    if (options.files.empty())
        options.files.push_back(STDIO_NAME);
    bool bNoMatch = false;
    options.files = ExpandFileOperands(options.files, &bNoMatch);
    // The stream can be read through only once; a second "-" would find it at its end.
    if (std::count(options.files.begin(), options.files.end(), STDIO_NAME) > 1)
        return parser.UsageError("standard input (-) can be named once only");
    // Counted after the expansion, so -o with a single pattern that matches two files is refused
    // as well.
    if (!options.output.empty() && options.files.size() > 1)
        return parser.UsageError("-o names the output of one FILE only");
    if (!options.output.empty() && options.bStdout)
        return parser.UsageError("-o and -c both name the output");
    if (options.bRemove && options.bKeep)
        return parser.UsageError("--rm and -k contradict each other");
    // Expand is left out on purpose: the expanded data of several files can follow one another on
    // standard output.
    if (bCompress && options.files.size() > 1 && (options.bStdout || options.output == STDIO_NAME))
        return parser.UsageError("-c compresses one FILE only (containers do not join into one)");
    if (options.bRemove && (options.bStdout || options.output == STDIO_NAME))
        return parser.UsageError("--rm needs an output file: a source is removed once its output is complete");
    if (options.bQuiet && options.bVerbose)
        return parser.UsageError("-q and -v contradict each other");

    // The options are final from here on, as the run reads them through its reference.
    CTranscodeRun run(options);
    // A failed operand does not end the loop; the files after it are still done.
    for (const std::string& file : options.files)
        run.RunOperand(file);
    // A pattern without a match makes the command fail even when every file that was found
    // succeeded.
    return bNoMatch ? TOOL_EXIT_FAILED : run.ExitStatus();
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
