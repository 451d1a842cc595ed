// The library by example (docs/library.md walks through it):
//
//   library_tour compress FILE        FILE into FILE.tz, with a progress bar
//   library_tour pipe                 standard input onto standard output, compressed
//   library_tour unpipe               standard input onto standard output, expanded
//   library_tour pieces FILE.tz       counts the lines of the data, read in pieces
//   library_tour archive FILE         FILE into FILE.tz as it stands, then removed
//   library_tour status FOLDER        a history folder, day by day
//
// Ctrl-C stops a compression and leaves nothing behind.
#include <tarnzip/history.h>
#include <tarnzip/stream.h>
#include <tarnzip/tarnzip.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Set from the signal handler: a lock-free atomic store is all it does.
tarnzip::StopToken* g_stop = nullptr;

void OnInterrupt(int)
{
    if (g_stop)
        g_stop->request_stop();
}

int Compress(const std::string& file)
{
    tarnzip::Options options;
    options.progress = [](std::uint64_t done, std::uint64_t total) {
        const int width = 40;
        const int filled = total ? static_cast<int>(width * done / total) : 0;
        std::fprintf(stderr, "\r[%s%s] %llu bytes", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), static_cast<unsigned long long>(done));
    };
    g_stop = &options.stop;
    std::signal(SIGINT, OnInterrupt);
    const tarnzip::FileStats stats = tarnzip::compress_file(file, file + ".tz", tarnzip::Codec::lzw, options);
    std::fprintf(stderr, "\n%s: %llu -> %llu bytes\n", file.c_str(), static_cast<unsigned long long>(stats.data_size),
                 static_cast<unsigned long long>(stats.target_size));
    return 0;
}

std::size_t ReadStdin(void* buffer, std::size_t size)
{
    const std::size_t got = std::fread(buffer, 1, size, stdin);
    if (got == 0 && std::ferror(stdin))
        throw std::runtime_error("standard input cannot be read");
    return got;
}

void WriteStdout(const void* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, stdout) != size)
        throw std::runtime_error("standard output cannot be written");
}

// A container on a pipe is spooled once (its header needs both sizes);
// expanding streams. (On Windows a program sets both streams to binary
// first, with _setmode.)
int Pipe(bool compress)
{
    tarnzip::Reader in(ReadStdin, {}, "(standard input)");
    tarnzip::Writer out(WriteStdout, compress ? tarnzip::Codec::lzw : tarnzip::Codec::none);
    std::vector<char> piece(1 << 16);
    while (std::size_t n = in.read(piece.data(), piece.size()))
        out.write(piece.data(), n);
    out.finish();
    // Whole, as tarnzip test judges it, from the same pass.
    const tarnzip::CheckResult checked = in.finish();
    if (!compress && !checked.whole()) {
        std::cerr << "(standard input): " << checked.reason << '\n';
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Pieces(const std::string& file)
{
    tarnzip::Reader in(file);
    std::cout << file << ": " << tarnzip::codec_name(in.header().codec) << ", " << in.header().data_size
              << " bytes of data\n";
    std::vector<char> piece(4096);
    std::uint64_t lines = 0;
    while (std::size_t n = in.read(piece.data(), piece.size()))
        for (std::size_t i = 0; i < n; ++i)
            lines += piece[i] == '\n';
    std::cout << lines << " lines\n";
    return 0;
}

// One open file, looked at and then handed on: what is compressed and
// removed is the file looked at, whatever happens to its name meanwhile.
int Archive(const std::string& file)
{
    tarnzip::Reader in(file);
    if (in.same_file(file + ".tz")) {
        std::cerr << file << ": it is its own archive\n";
        return 1;
    }
    // A container is archived as its own bytes, so that expanding the
    // archive gives it back.
    if (in.header().codec != tarnzip::Codec::none)
        in.as_is();
    tarnzip::Options options;
    options.remove_source = true;
    const tarnzip::FileStats stats = tarnzip::compress_file(in, file + ".tz", tarnzip::Codec::lzw, options);
    std::printf("%s: %llu -> %llu bytes, removed\n", file.c_str(), static_cast<unsigned long long>(stats.source_size),
                static_cast<unsigned long long>(stats.target_size));
    return 0;
}

int Status(const std::string& folder)
{
    const tarnzip::history::Status status = tarnzip::history::status(folder);
    for (const tarnzip::history::Group& group : status.groups) {
        std::printf("group %02X\n", static_cast<unsigned>(group.group));
        for (const tarnzip::history::Day& day : group.days) {
            static const char* const s_states[] = {"-", "plain", "compressed", "both"};
            std::printf("  %04d-%02d-%02d %s\n", day.date.year, day.date.month, day.date.day,
                        s_states[static_cast<int>(day.state)]);
        }
    }
    std::printf("%u history files, %u compressed\n", status.totals.plain_files, status.totals.compressed_files);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "compress" && argc == 3)
            return Compress(argv[2]);
        if ((command == "pipe" || command == "unpipe") && argc == 2)
            return Pipe(command == "pipe");
        if (command == "pieces" && argc == 3)
            return Pieces(argv[2]);
        if (command == "archive" && argc == 3)
            return Archive(argv[2]);
        if (command == "status" && argc == 3)
            return Status(argv[2]);
    } catch (const tarnzip::Error& e) {
        std::cerr << '\n' << e.what() << '\n';
        return e.kind() == tarnzip::ErrorKind::stopped ? 130 : 1;
    }
    std::cerr << "usage: library_tour compress FILE | pipe | unpipe | pieces FILE.tz | archive FILE | status FOLDER\n";
    return 2;
}
