// Inputs made the same way on every platform, and what the Linux build
// writes for them. The Linux build checks that it still writes exactly
// this; the Windows DLL, driven by our test host, must write the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum ParityKind { PARITY_RANDOM, PARITY_TEXT, PARITY_RUN };

struct ParityCase {
    const char* pszName;
    ParityKind nKind;
    size_t nSize;
    uint32_t nSeed;
    // The LZW container the Linux build writes for this input.
    uint64_t nPackedSize;
    uint64_t nPackedHash; // ParityHash of the whole container
};

extern const ParityCase g_parityCases[];
extern const size_t g_nParityCases;

std::vector<uint8_t> MakeParityInput(const ParityCase& c);
// 64-bit FNV-1a.
uint64_t ParityHash(const std::vector<uint8_t>& data);

// "abc" compressed, byte for byte.
extern const uint8_t g_abcPacked[20];
