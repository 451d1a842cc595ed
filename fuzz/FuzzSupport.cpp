/*
 * Aborts on failed checks and turns fuzz input into repeatable call sizes and text.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

void FuzzCheckFailed(const char* pszCondition, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", pszFile, nLine, pszCondition);
    std::abort();
}

// Mixes in the length and then each byte in order, so equal inputs give equal sequences.
CFuzzSizes::CFuzzSizes(const uint8_t* pData, size_t nSize) : m_nState(0x9E3779B97F4A7C15ull ^ nSize)
{
    for (size_t i = 0; i < nSize; ++i)
        m_nState = (m_nState ^ pData[i]) * 0x100000001B3ull;
}

uint32_t CFuzzSizes::Next(uint32_t nMax)
{
    // xorshift64*
    m_nState ^= m_nState >> 12;
    m_nState ^= m_nState << 25;
    m_nState ^= m_nState >> 27;
    const uint64_t r = m_nState * 0x2545F4914F6CDD1Dull;
    static const uint32_t special[] = {1, 2, 3, 16, 17, 18, 255, 256, 4095, 4096, 31999, 32000, 32001};
    uint32_t n;
    if ((r & 3) == 0)
        n = special[(r >> 8) % (sizeof special / sizeof special[0])];
    else
        n = 1 + (uint32_t)((r >> 16) % 1024);
    // Larger draws become nMax, so a short remainder is often taken whole; an nMax of 0 gives 1.
    return n < nMax ? n : (nMax ? nMax : 1);
}

TzString FuzzText(const uint8_t* pData, size_t nSize, size_t nMax)
{
    TzString text;
    // An odd last byte is dropped: 5 bytes give at most 2 units.
    for (size_t i = 0; i + 1 < nSize && text.size() < nMax; i += 2) {
        WCHAR c = (WCHAR)(pData[i] | (pData[i + 1] << 8));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}
