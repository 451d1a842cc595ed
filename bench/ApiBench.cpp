// Times one operation of the public library on a file, as a program linked
// to it would do it, for the Python module's figures beside it (bench/run,
// bench/python_bench.py):
//
//   tarnzip_api_bench compress FILE     encode(FILE's bytes, LZW)
//   tarnzip_api_bench decompress FILE   decode(FILE's container) into a buffer of its size
//   tarnzip_api_bench read FILE         Reader over FILE, in 1 MB pieces
//
// Prints the seconds the operation took (the file already in memory for the
// first two) and the data bytes it gave or took.
#include <tarnzip/stream.h>
#include <tarnzip/tarnzip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadAll(const char* pszPath)
{
    std::ifstream in(pszPath, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnzip_api_bench compress|decompress|read FILE\n");
        return 2;
    }
    try {
        const char* pszOp = argv[1];
        std::uint64_t nBytes = 0;
        std::chrono::steady_clock::time_point start;
        if (std::strcmp(pszOp, "read") == 0) {
            std::vector<char> piece(1 << 20);
            start = std::chrono::steady_clock::now();
            tarnzip::Reader reader(argv[2]);
            while (std::size_t n = reader.read(piece.data(), piece.size()))
                nBytes += n;
        } else {
            const std::vector<std::uint8_t> input = ReadAll(argv[2]);
            if (std::strcmp(pszOp, "compress") == 0) {
                start = std::chrono::steady_clock::now();
                nBytes = input.size();
                if (tarnzip::encode(input.data(), input.size(), tarnzip::Codec::lzw).empty())
                    return 1;
            } else if (std::strcmp(pszOp, "decompress") == 0) {
                start = std::chrono::steady_clock::now();
                const tarnzip::Header header = tarnzip::read_header(input.data(), input.size());
                std::vector<std::uint8_t> out(header.data_size);
                nBytes = tarnzip::decode(input.data(), input.size(), out.data(), out.size());
            } else {
                std::fprintf(stderr, "tarnzip_api_bench: unknown operation %s\n", pszOp);
                return 2;
            }
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%.6f %llu\n", elapsed.count(), (unsigned long long)nBytes);
    } catch (const tarnzip::Error& e) {
        std::fprintf(stderr, "tarnzip_api_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
