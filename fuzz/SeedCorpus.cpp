// Writes the seed corpora of the decoder targets: the examples of
// docs/format.md and small files that reach the codecs' rarer paths (LZW
// widening, LZSS window wrap, Huffman halving, many distinct bytes), and
// recipes for the parallel LZW target (LzwRecipe.h).
// Run by hand when the formats gain a fixture:
//   build/fuzz/fuzz/fuzz_seed_corpus fuzz/corpus
#include "LzwRecipe.h"

#include "codec/CompressedFileFactory.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

Bytes Encode(int nType, const Bytes& data)
{
    Bytes sink;
    std::unique_ptr<CCompressedFile> writer(CreateCompressedFile(nullptr, nullptr, nType));
    writer->AttachMemory(&sink);
    writer->Open(TZTEXT(""), CFile::modeCreate | CFile::modeWrite);
    writer->WriteData(data.data(), (UINT)data.size());
    writer->Close();
    return sink;
}

bool Save(const std::string& path, const Bytes& data, size_t nSkip)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool bOk = std::fwrite(data.data() + nSkip, 1, data.size() - nSkip, f) == data.size() - nSkip;
    return std::fclose(f) == 0 && bOk;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Lines as a history file holds them: tag, time, value, quality.
Bytes HistoryLike(size_t nCount)
{
    std::mt19937 rng(5);
    std::string s;
    char sz[96];
    for (int i = 0; s.size() < nCount; ++i) {
        std::snprintf(sz, sizeof sz, "TAG%03u;2015-03-05 %02d:%02d:%02d;%u.%02u;OK\r\n", (unsigned)(rng() % 40),
                      (i / 3600) % 24, (i / 60) % 60, i % 60, (unsigned)(rng() % 1000), (unsigned)(rng() % 100));
        s += sz;
    }
    s.resize(nCount);
    return Text(s);
}

Bytes Random(size_t nCount, uint32_t nSeed)
{
    std::mt19937 rng(nSeed);
    Bytes data(nCount);
    for (BYTE& b : data)
        b = (BYTE)(rng() >> 24);
    return data;
}

// A recipe's head: nFullRuns full runs and a partial one, nByteShare / 256
// of the codes bytes, the header's size, and the source.
Bytes Recipe(int nFullRuns, int nByteShare, int nSizeKind, uint32_t nSizeArg, bool bEncoder)
{
    Bytes r = {(BYTE)(nFullRuns - 1), (BYTE)nByteShare, 0x5E, 0xED, 0x00, (BYTE)nFullRuns, (BYTE)nSizeKind};
    for (int i = 3; i >= 0; --i)
        r.push_back((BYTE)(nSizeArg >> (8 * i)));
    r.push_back(bEncoder ? 1 : 0);
    return r;
}

// An edit at nPlace / 65536 of the codes or of the payload.
Bytes Edit(Bytes r, int nKind, unsigned nPlace, int nArg)
{
    r.insert(r.end(), {(BYTE)nKind, (BYTE)(nPlace >> 8), (BYTE)nPlace, (BYTE)nArg});
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    struct Sample {
        const char* pszName;
        Bytes data;
    };
    const std::vector<Sample> samples = {
        {"empty", {}},
        {"a", Text("a")},
        {"abc", Text("abc")},
        {"aaaa", Text("aaaa")},
        {"a17", Bytes(17, 'a')},
        {"text", HistoryLike(3000)},
        {"random", Random(1500, 1)},
        {"wrap", HistoryLike(9000)},
        {"runs", Bytes(5000, 0)},
    };
    static const struct {
        int nType;
        const char* pszTarget;
    } codecs[] = {{COMPRESS_LZW, "lzw"}, {COMPRESS_LZSS, "lzss"}, {COMPRESS_HUFFMAN, "huffman"}};

    bool bOk = true;
    for (const auto& codec : codecs)
        for (const Sample& sample : samples) {
            const Bytes file = Encode(codec.nType, sample.data);
            // The codec targets take the file after its magic.
            bOk &= Save(root + "/" + codec.pszTarget + "/" + sample.pszName, file, COMPRESS_MAGIC_SIZE);
            // The plain target takes whole files, of every type.
            if (sample.data.size() <= 3000)
                bOk &= Save(root + "/plain/" + codec.pszTarget + "-" + sample.pszName, file, 0);
        }
    bOk &= Save(root + "/plain/text", HistoryLike(2000), 0);

    const Bytes laid = Recipe(1, 128, FUZZ_SIZE_EXACT, 0, false);
    const Bytes recipes[][2] = {
        // Valid streams: two runs, four, long strings (several output
        // pieces), the encoder's, the header naming less or more.
        {Text("two-runs"), laid},
        {Text("four-runs"), Recipe(3, 200, FUZZ_SIZE_EXACT, 0, false)},
        {Text("long-strings"), Edit(Edit(Recipe(3, 0, FUZZ_SIZE_EXACT, 0, false), FUZZ_EDIT_GROWING, 0x2000, 255),
                                    FUZZ_EDIT_GROWING, 0xA000, 255)},
        {Text("encoder-text"), Recipe(2, 16, FUZZ_SIZE_EXACT, 0, true)},
        {Text("encoder-random"), Recipe(1, 240, FUZZ_SIZE_EXACT, 0, true)},
        {Text("header-less"), Recipe(2, 128, FUZZ_SIZE_LESS, 40000, false)},
        {Text("header-more"), Recipe(2, 128, FUZZ_SIZE_MORE, 1, true)},
        {Text("header-any"), Recipe(2, 128, FUZZ_SIZE_ANY, 70000, false)},
        // Runs where the encoder would not end them, and damage in a
        // later run.
        {Text("early-reset"), Edit(Edit(laid, FUZZ_EDIT_RESET, 0x4000, 0), FUZZ_EDIT_RESET, 0x6000, 0)},
        {Text("end-early"), Edit(laid, FUZZ_EDIT_END, 0xC000, 0)},
        {Text("extra-widen"), Edit(laid, FUZZ_EDIT_WIDEN, 0xC000, 0)},
        {Text("late-widen"), Edit(laid, FUZZ_EDIT_NO_WIDEN, 0x9000, 0)},
        {Text("above-next"), Edit(laid, FUZZ_EDIT_ABOVE_NEXT, 0xC000, 3)},
        {Text("run-starts-high"), Edit(laid, FUZZ_EDIT_RUN_STARTS, 0x9000, 7)},
        {Text("control"), Edit(laid, FUZZ_EDIT_CONTROL, 0xC000, 2)},
        {Text("flipped-bit"), Edit(Recipe(2, 64, FUZZ_SIZE_EXACT, 0, true), FUZZ_EDIT_FLIP_BIT, 0x8000, 3)},
        {Text("set-byte"), Edit(laid, FUZZ_EDIT_SET_BYTE, 0x7FF0, 0xFF)},
        {Text("cut"), Edit(Recipe(2, 64, FUZZ_SIZE_EXACT, 0, true), FUZZ_EDIT_CUT, 0xB000, 0)},
    };
    for (const auto& recipe : recipes)
        bOk &= Save(root + "/lzw_parallel/" + std::string(recipe[0].begin(), recipe[0].end()), recipe[1], 0);
    bOk &= Save(root + "/plain/empty", {}, 0);
    // Nearly a magic: a plain file.
    bOk &= Save(root + "/plain/lzw-magic-no-blank", Text("**++LZW!\x03\x00\x00\x00"), 0);
    // A magic and nothing else: both counters stay 0.
    bOk &= Save(root + "/plain/huff-magic-only", Text("**++HUFF"), 0);
    if (!bOk)
        std::fprintf(stderr, "could not write every seed under %s\n", root.c_str());
    return bOk ? 0 : 1;
}
