#include "ParityData.h"

#include <string>

const ParityCase g_parityCases[] = {
    // Empty: the header and the 2-byte payload of an empty stream.
    {"empty", PARITY_TEXT, 0, 1, 18, 0x71bf35758fff01a0ull},
    // Words: codes grow through every width and the table refills.
    {"text-300k", PARITY_TEXT, 300000, 7, 43118, 0xc5cb443ce33bb153ull},
    // Noise: the table fills after a few kilobytes, many resets.
    {"random-200k", PARITY_RANDOM, 200000, 3, 289893, 0xc7337f71bc2d7130ull},
    // One byte over and over: the longest strings the table can make.
    {"run-1m", PARITY_RUN, 1000000, 0, 1836, 0xda9dedacd03a1305ull},
    // Crosses the 1 MiB transfer blocks of the transcoder.
    {"text-3m", PARITY_TEXT, 3 << 20, 11, 439462, 0x4280194fe20f3f49ull},
};
const size_t g_nParityCases = sizeof g_parityCases / sizeof g_parityCases[0];

const uint8_t g_abcPacked[20] = {0x2A, 0x2A, 0x2B, 0x2B, 0x4C, 0x5A, 0x57, 0x20, 0x03, 0x00,
                                 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x30, 0x98, 0x8C, 0x70};

namespace {

// xorshift32: the same numbers everywhere, unlike rand().
uint32_t Next(uint32_t& nState)
{
    nState ^= nState << 13;
    nState ^= nState >> 17;
    nState ^= nState << 5;
    return nState;
}

} // namespace

std::vector<uint8_t> MakeParityInput(const ParityCase& c)
{
    static const char* const words[] = {"tag", "value", "quality", "03/05/2015",  "12:00:00",
                                        "OK",  "alarm", "7",       "Pump_1.Flow", "GOOD"};
    std::vector<uint8_t> data;
    data.reserve(c.nSize);
    uint32_t nState = c.nSeed * 2654435761u + 1;
    while (data.size() < c.nSize) {
        switch (c.nKind) {
        case PARITY_RANDOM:
            data.push_back((uint8_t)(Next(nState) >> 24));
            break;
        case PARITY_RUN:
            data.push_back('A');
            break;
        case PARITY_TEXT: {
            const std::string word = words[Next(nState) % 10];
            data.insert(data.end(), word.begin(), word.end());
            data.push_back(Next(nState) % 6 ? ' ' : '\n');
            break;
        }
        }
    }
    data.resize(c.nSize);
    return data;
}

uint64_t ParityHash(const std::vector<uint8_t>& data)
{
    uint64_t nHash = 14695981039346656037ull;
    for (uint8_t b : data) {
        nHash ^= b;
        nHash *= 1099511628211ull;
    }
    return nHash;
}
