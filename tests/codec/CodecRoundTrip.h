// Helpers of the codec tests: hand-packed bit streams, containers around a
// payload, and compressing or expanding in memory with any split of the
// calls.
#pragma once

#include "TestSupport.h"

#include "codec/CompressedFile.h"

#include <algorithm>
#include <functional>

// Sizes of successive calls; nullptr means one call with everything.
typedef std::function<size_t(size_t nCall)> CallSizes;

// Packs codes most significant bit first, as the codecs' bit writer does.
class CBitPacker {
public:
    void Put(uint32_t nCode, int nBits)
    {
        for (int b = nBits - 1; b >= 0; --b) {
            m_nRack = (uint8_t)((m_nRack << 1) | ((nCode >> b) & 1));
            if (++m_nCount == 8) {
                m_bytes.push_back(m_nRack);
                m_nRack = 0;
                m_nCount = 0;
            }
        }
    }
    // The whole bytes, and with bPartial the last partial byte padded with 0.
    Bytes Take(bool bPartial) const
    {
        Bytes out = m_bytes;
        if (bPartial && m_nCount > 0)
            out.push_back((uint8_t)(m_nRack << (8 - m_nCount)));
        return out;
    }

private:
    Bytes m_bytes;
    uint8_t m_nRack = 0;
    int m_nCount = 0;
};

inline Bytes Container(int nType, const Bytes& payload, uint32_t nSize)
{
    Bytes file(g_szCompressionMagic[nType], g_szCompressionMagic[nType] + COMPRESS_MAGIC_SIZE);
    for (uint32_t n : {nSize, (uint32_t)payload.size()})
        for (int i = 0; i < 4; ++i)
            file.push_back((uint8_t)(n >> (8 * i)));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

inline Bytes PayloadOf(const Bytes& container)
{
    return container.size() > COMPRESS_HEADER_SIZE ? Bytes(container.begin() + COMPRESS_HEADER_SIZE, container.end())
                                                   : Bytes();
}

// The whole container the codec writes for data given in calls of the
// sizes split returns.
template <class TCodec> Bytes CompressInCalls(const Bytes& data, const CallSizes& split = nullptr)
{
    std::vector<BYTE> sink;
    TCodec file;
    EXPECT_TRUE(file.AttachMemory(&sink));
    EXPECT_TRUE(file.Open(TZTEXT("memory"), CFile::modeCreate | CFile::modeWrite));
    size_t nDone = 0;
    for (size_t nCall = 0; nDone < data.size(); ++nCall) {
        size_t n = split ? std::min(split(nCall), data.size() - nDone) : data.size();
        file.WriteData(data.data() + nDone, (UINT)n);
        nDone += n;
    }
    file.Close();
    return Bytes(sink.begin(), sink.end());
}

// Expands a container with reads of the sizes split returns, until nWant
// bytes have come or a read delivers fewer than it asked for.
template <class TCodec> Bytes ExpandInCalls(const Bytes& container, size_t nWant, const CallSizes& split = nullptr)
{
    TCodec file;
    EXPECT_TRUE(file.AttachMemory(container.data(), container.size()));
    EXPECT_TRUE(file.Open(TZTEXT("memory"), CFile::modeRead));
    Bytes out;
    for (size_t nCall = 0; out.size() < nWant; ++nCall) {
        size_t n = split ? std::min(std::max<size_t>(split(nCall), 1), nWant - out.size()) : nWant - out.size();
        Bytes chunk(n);
        UINT nGot = file.Read(chunk.data(), (UINT)n);
        EXPECT_LE(nGot, n);
        out.insert(out.end(), chunk.begin(), chunk.begin() + std::min<size_t>(nGot, n));
        if (nGot < n)
            break;
    }
    file.Close();
    return out;
}

// The first nMax bytes, or all when there are fewer.
inline Bytes SliceOf(Bytes data, size_t nMax)
{
    if (data.size() > nMax)
        data.resize(nMax);
    return data;
}
