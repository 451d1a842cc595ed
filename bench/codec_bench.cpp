// The codec loops alone, under Google Benchmark: every codec compressing and
// expanding each kind of input, in memory (the codec objects' memory mode),
// so neither the file system nor process start-up is measured. Data goes
// through WriteData and Read in 1 MiB blocks, as the transcoder moves it.
//
//   codec_bench [--benchmark_filter=REGEX] [...]
//
// Inputs: a system executable (TARNZIP_BENCH_EXE, default /usr/bin/cmake),
// the system's C and C++ headers, and generated history records, each
// TARNZIP_BENCH_MIB MiB (default 4). With TARNZIP_BENCH_DIR set, the inputs
// are that folder's exe.bin, text.bin and hist.bin instead (bench/run passes
// the files it times the programs on).
//
// Throughput is the counter "MB": uncompressed bytes, in 10^6, per second.
#include "HistoryRecords.h"

#include "codec/CompressedFileFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

constexpr size_t BENCH_BLOCK_SIZE = 1u << 20;

// Appends whole files until nSize bytes are there, then cuts to nSize.
void AppendFile(Bytes& data, const std::filesystem::path& path, size_t nSize)
{
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.insert(data.end(), file.begin(), file.begin() + (ptrdiff_t)std::min(file.size(), nSize - data.size()));
}

Bytes ExecutableInput(size_t nSize)
{
    const char* psz = std::getenv("TARNZIP_BENCH_EXE");
    const std::filesystem::path path = psz ? psz : "/usr/bin/cmake";
    Bytes data;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) == 0)
        return data;
    while (data.size() < nSize)
        AppendFile(data, path, nSize);
    return data;
}

Bytes HeaderInput(size_t nSize)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& p = it->path();
        const std::string ext = p.extension().string();
        if (it->is_regular_file(error) &&
            (ext == ".h" || ext == ".hpp" || p.string().find("/c++/") != std::string::npos))
            paths.push_back(p);
    }
    std::sort(paths.begin(), paths.end());
    Bytes data;
    for (size_t i = 0; !paths.empty() && data.size() < nSize; i = (i + 1) % paths.size())
        AppendFile(data, paths[i], nSize);
    return data;
}

Bytes FileInput(const char* pszDir, const char* pszName)
{
    Bytes data;
    const std::filesystem::path path = std::filesystem::path(pszDir) / (std::string(pszName) + ".bin");
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        AppendFile(data, path, (size_t)std::filesystem::file_size(path, error));
    return data;
}

Bytes HistoryInput(size_t nSize)
{
    Bytes data;
    CHistoryRecords().Fill(data, nSize);
    return data;
}

Bytes Compress(int nType, const Bytes& data)
{
    Bytes sink;
    std::unique_ptr<CCompressedFile> file(CreateCompressedFile(nullptr, nullptr, nType));
    file->AttachMemory(&sink);
    if (!file->Open(TZTEXT(""), CFile::modeCreate | CFile::modeWrite))
        return Bytes();
    for (size_t i = 0; i < data.size(); i += BENCH_BLOCK_SIZE)
        file->WriteData(data.data() + i, (UINT)std::min(BENCH_BLOCK_SIZE, data.size() - i));
    file->Close();
    return sink;
}

size_t Expand(int nType, const Bytes& container, Bytes& out)
{
    std::unique_ptr<CCompressedFile> file(CreateCompressedFile(nullptr, nullptr, nType));
    file->AttachMemory(container.data(), container.size());
    if (!file->Open(TZTEXT(""), CFile::modeRead))
        return 0;
    out.resize(file->m_nUncompressedSize);
    size_t nDone = 0;
    while (nDone < out.size()) {
        UINT nGot = file->Read(out.data() + nDone, (UINT)std::min(BENCH_BLOCK_SIZE, out.size() - nDone));
        if (nGot == 0)
            break;
        nDone += nGot;
    }
    file->Close();
    return nDone;
}

// Uncompressed megabytes (10^6 bytes) per second.
void SetThroughput(benchmark::State& state, size_t nBytes)
{
    state.counters["MB"] = benchmark::Counter((double)state.iterations() * (double)nBytes / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BenchCompress(benchmark::State& state, int nType, const Bytes* pData)
{
    size_t nOut = 0;
    for (auto _ : state) {
        Bytes out = Compress(nType, *pData);
        nOut = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state, pData->size());
    state.counters["ratio"] = pData->empty() ? 0.0 : (double)nOut / (double)pData->size();
}

void BenchExpand(benchmark::State& state, int nType, const Bytes* pData)
{
    const Bytes container = Compress(nType, *pData);
    Bytes out;
    for (auto _ : state) {
        if (Expand(nType, container, out) != pData->size() || out != *pData) {
            state.SkipWithError("the expanded data differs");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetThroughput(state, pData->size());
}

} // namespace

int main(int argc, char** argv)
{
    const char* pszMib = std::getenv("TARNZIP_BENCH_MIB");
    const size_t nSize = (size_t)(pszMib ? std::max(1, std::atoi(pszMib)) : 4) << 20;
    const char* pszDir = std::getenv("TARNZIP_BENCH_DIR");
    // The inputs live until the end of main, after every benchmark ran.
    static const std::pair<const char*, Bytes> inputs[] = {
        {"exe", pszDir ? FileInput(pszDir, "exe") : ExecutableInput(nSize)},
        {"text", pszDir ? FileInput(pszDir, "text") : HeaderInput(nSize)},
        {"hist", pszDir ? FileInput(pszDir, "hist") : HistoryInput(nSize)},
    };
    static const std::pair<const char*, int> codecs[] = {
        {"lzw", COMPRESS_LZW},
        {"lzss", COMPRESS_LZSS},
        {"huffman", COMPRESS_HUFFMAN},
    };
    for (const auto& [pszCodec, nType] : codecs)
        for (const auto& [pszInput, data] : inputs) {
            if (data.empty()) {
                std::fprintf(stderr, "codec_bench: no %s input on this machine\n", pszInput);
                continue;
            }
            const std::string name = std::string(pszCodec) + "/" + pszInput;
            benchmark::RegisterBenchmark(("compress/" + name).c_str(), BenchCompress, nType, &data)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("expand/" + name).c_str(), BenchExpand, nType, &data)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
