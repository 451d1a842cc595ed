// History-like data for the benchmarks: fixed 16-byte little-endian records,
// as a data acquisition host logs them. A time stamp (64-bit milliseconds
// since 1970), a tag number (32-bit) and the tag's value (32-bit float).
// Every second each tag is sampled once, in tag order; each value drifts
// slowly in steps of 1/64 and often stays where it was. The records depend
// only on the tag count and the seed.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

constexpr size_t HIST_RECORD_SIZE = 16;

class CHistoryRecords {
public:
    explicit CHistoryRecords(unsigned nTags = 200, uint64_t nSeed = 1)
        : m_nState(nSeed ? nSeed : 0x9E3779B97F4A7C15ull), m_value(nTags), m_change(nTags)
    {
        // Each tag has its own level and its own pace of change.
        for (unsigned t = 0; t < nTags; ++t) {
            m_value[t] = (int32_t)(Random() % 64000) - 16000;
            m_change[t] = 8 + (uint32_t)(Random() % 120);
        }
    }

    // The next record.
    void Next(uint8_t* p)
    {
        const unsigned t = m_nTag;
        const uint64_t r = Random();
        if ((r & 0xFF) < m_change[t])
            m_value[t] += ((r >> 8) & 1) ? 1 + (int32_t)((r >> 9) & 3) : -1 - (int32_t)((r >> 9) & 3);
        const float f = (float)m_value[t] / 64.0f;
        uint32_t nBits;
        std::memcpy(&nBits, &f, 4);
        // A few milliseconds of jitter, as a real scan loop has.
        Store(p, (uint64_t)(m_nTime + (int64_t)((r >> 16) % 4)), 8);
        Store(p + 8, 1000 + t, 4);
        Store(p + 12, nBits, 4);
        if (++m_nTag == m_value.size()) {
            m_nTag = 0;
            m_nTime += 1000;
        }
    }

    // nSize bytes of records; the last one cut where the size ends.
    void Fill(std::vector<uint8_t>& out, size_t nSize)
    {
        out.resize(nSize);
        uint8_t record[HIST_RECORD_SIZE];
        for (size_t i = 0; i < nSize; i += HIST_RECORD_SIZE) {
            Next(record);
            std::memcpy(out.data() + i, record, nSize - i < HIST_RECORD_SIZE ? nSize - i : HIST_RECORD_SIZE);
        }
    }

private:
    // xorshift64*: small, fast and the same on every platform.
    uint64_t Random()
    {
        m_nState ^= m_nState >> 12;
        m_nState ^= m_nState << 25;
        m_nState ^= m_nState >> 27;
        return m_nState * 0x2545F4914F6CDD1Dull;
    }

    static void Store(uint8_t* p, uint64_t n, int nBytes)
    {
        for (int i = 0; i < nBytes; ++i)
            p[i] = (uint8_t)(n >> (8 * i));
    }

    uint64_t m_nState;
    std::vector<int32_t> m_value;   // in 1/64 units
    std::vector<uint32_t> m_change; // chance of a step, out of 256
    unsigned m_nTag = 0;
    int64_t m_nTime = 1704067200000LL; // 2024-01-01 00:00:00 UTC
};
