// tarnzip_histgen: writes history-like data (see HistoryRecords.h) for the
// benchmark.
//
//   tarnzip_histgen FILE SIZE [TAGS] [SEED]
//
// SIZE is in bytes (suffixes K, M, G for binary multiples); the file is cut
// to exactly SIZE bytes.
#include "HistoryRecords.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Takes a decimal number and at most one suffix; nSize is set only on success. "64K" gives 64 <<
// 10 = 65536, while "K" has no digits and "10KB" leaves a B behind, so both fail.
bool ParseSize(const char* psz, uint64_t& nSize)
{
    char* pEnd = nullptr;
    unsigned long long n = std::strtoull(psz, &pEnd, 10);
    if (pEnd == psz)
        return false;
    switch (*pEnd) {
    case 'K':
    case 'k':
        n <<= 10;
        ++pEnd;
        break;
    case 'M':
    case 'm':
        n <<= 20;
        ++pEnd;
        break;
    case 'G':
    case 'g':
        n <<= 30;
        ++pEnd;
        break;
    default:
        break;
    }
    if (*pEnd != '\0')
        return false;
    nSize = n;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t nSize = 0;
    if (argc < 3 || argc > 5 || !ParseSize(argv[2], nSize)) {
        std::fprintf(stderr, "usage: tarnzip_histgen FILE SIZE[K|M|G] [TAGS] [SEED]\n");
        return 2;
    }
    const unsigned nTags = argc > 3 ? (unsigned)std::strtoul(argv[3], nullptr, 10) : 200;
    const uint64_t nSeed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    // TAGS that is no number also parses to 0 and ends here. CHistoryRecords::Next reads
    // m_value[0] for its first record, so it needs at least one tag.
    if (nTags == 0) {
        std::fprintf(stderr, "tarnzip_histgen: TAGS must be at least 1\n");
        return 2;
    }
    FILE* pFile = std::fopen(argv[1], "wb");
    if (!pFile) {
        std::perror(argv[1]);
        return 1;
    }
    CHistoryRecords records(nTags, nSeed);
    std::vector<uint8_t> block;
    // A whole number of records, 16 * 65536 = 1048576 bytes, so only the last block can cut one:
    // each Fill starts with a new record. A SIZE of 1048586 gives one full block and one of 10
    // bytes.
    const size_t nBlock = HIST_RECORD_SIZE * 65536;
    for (uint64_t nWritten = 0; nWritten < nSize; nWritten += block.size()) {
        records.Fill(block, (size_t)(nSize - nWritten < nBlock ? nSize - nWritten : nBlock));
        if (std::fwrite(block.data(), 1, block.size(), pFile) != block.size()) {
            std::perror(argv[1]);
            std::fclose(pFile);
            return 1;
        }
    }
    // stdio may still hold buffered bytes, so a full disk can show up only here.
    if (std::fclose(pFile) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
