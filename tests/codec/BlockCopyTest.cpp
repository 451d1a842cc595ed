// The block loop shared by the transcoder and the in-memory decode: how it
// ends, and which blocks it hands on before it does.
#include "CodecRoundTrip.h"

#include "codec/BlockCopy.h"
#include "codec/LzwFile.h"

#include <cstdint>

namespace {

constexpr UINT BLOCK = 1000;

class CRecordingCopy : public CBlockCopy {
public:
    size_t nStopAfter = SIZE_MAX; // blocks handed on before the stop
    size_t nFailAt = SIZE_MAX;    // the block whose hand-on raises
    Bytes taken;
    std::vector<UINT> sizes;

protected:
    bool IsStopRequested() override { return sizes.size() >= nStopAfter; }
    BYTE* NextBlock(UINT nCount) override
    {
        m_block.assign(nCount, 0);
        return m_block.data();
    }
    void TakeBlock(const BYTE* pData, UINT nCount) override
    {
        if (sizes.size() == nFailAt)
            throw CFileException(CFileException::diskFull, 28, nullptr);
        sizes.push_back(nCount);
        taken.insert(taken.end(), pData, pData + nCount);
    }

private:
    Bytes m_block;
};

TEST(BlockCopyTest, EndsAsTheSourceAndTheTargetSay)
{
    const Bytes data = RepetitiveText(2500);
    const Bytes whole = CompressInCalls<CLzwFile>(data);
    Bytes claimsMore = whole;
    ++claimsMore[8];
    const Bytes cut(whole.begin(), whole.begin() + (ptrdiff_t)(whole.size() * 3 / 4));

    struct Case {
        const char* name;
        const Bytes& container;
        size_t nStopAfter, nFailAt;
        int nResult;
        std::vector<UINT> sizes; // of the blocks handed on
    } cases[] = {
        {"whole", whole, SIZE_MAX, SIZE_MAX, COMPRESS_COPY_DONE, {1000, 1000, 500}},
        {"header claims a byte more", claimsMore, SIZE_MAX, SIZE_MAX, COMPRESS_COPY_SHORT, {1000, 1000, 500}},
        // The block that ran past the end holds made-up bytes: not handed on.
        {"stream cut short", cut, SIZE_MAX, SIZE_MAX, COMPRESS_COPY_PAST_END, {1000}},
        {"stopped after two blocks", whole, 2, SIZE_MAX, COMPRESS_COPY_STOPPED, {1000, 1000}},
        {"second block fails", whole, SIZE_MAX, 1, COMPRESS_COPY_WRITE_ERROR, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLzwFile reader;
        ASSERT_TRUE(reader.AttachMemory(c.container.data(), c.container.size()));
        ASSERT_TRUE(reader.Open(nullptr, CFile::modeRead));
        CRecordingCopy copy;
        copy.nStopAfter = c.nStopAfter;
        copy.nFailAt = c.nFailAt;
        EXPECT_EQ(copy.Run(reader, reader.m_nUncompressedSize, BLOCK), c.nResult);
        EXPECT_EQ(copy.sizes, c.sizes);
        EXPECT_EQ(copy.m_nDone, copy.taken.size());
        EXPECT_EQ(copy.taken, Bytes(data.begin(), data.begin() + (ptrdiff_t)copy.taken.size()));
        EXPECT_EQ(copy.m_lOsError, c.nResult == COMPRESS_COPY_WRITE_ERROR ? 28 : 0);
    }
}

} // namespace
