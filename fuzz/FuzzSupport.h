// Helpers shared by the fuzz targets: a failed check aborts, so libFuzzer
// keeps the input that broke it.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : FuzzCheckFailed(#cond, __FILE__, __LINE__))
[[noreturn]] void FuzzCheckFailed(const char* pszCondition, const char* pszFile, int nLine);

// A small generator for the sizes a target tries (read calls, buffer
// capacities), seeded from the input so that every run of an input is the
// same run.
class CFuzzSizes {
public:
    CFuzzSizes(const uint8_t* pData, size_t nSize);
    // 1 to nMax, favouring the sizes where the codecs change state.
    uint32_t Next(uint32_t nMax);

private:
    uint64_t m_nState;
};

// Text of the input as UTF-16 code units (pairs of bytes, little-endian),
// cut at the first 0; never longer than nMax.
TzString FuzzText(const uint8_t* pData, size_t nSize, size_t nMax);
