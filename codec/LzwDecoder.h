// CLzwDecoder: the LZW decoding loop and its dictionary, apart from any file.
// CLzwFile expands a whole stream with it; the parallel expansion runs one
// per thread, each over one run of the stream (from a reset to the next).
#pragma once

#include "codec/ByteChannel.h"
#include "codec/LzwCodes.h"

#include <memory>

class CBitCursor;

enum { LZW_READ_FRESH = 0, LZW_READ_FIRST = 1, LZW_READ_STRING = 2, LZW_READ_ENDED = 3 };

class CLzwDecoder {
public:
    CLzwDecoder();
    ~CLzwDecoder();
    CLzwDecoder(const CLzwDecoder&) = delete;
    CLzwDecoder& operator=(const CLzwDecoder&) = delete;

    // The tables (about 350 KB); false when memory runs out.
    bool Alloc();
    void Free();
    bool IsAllocated() const { return m_pTables != nullptr; }
    // Back to the start of a stream: the next code read begins a run.
    void Restart();

    // Expands up to nCount bytes from the bits of channel; fewer only at the
    // end code, or where the stream breaks the rules of a valid stream (the
    // call then returns what it delivered and every later call returns 0).
    // Calls of any sizes give the same bytes as one call.
    UINT Read(CByteChannel& channel, BYTE* pOut, UINT nCount);
    // The width of the code read next.
    UINT NextCodeBits() const { return m_nReadState == LZW_READ_FRESH ? LZW_MIN_BITS : m_nCodeBits; }

private:
    // The steps of Read.
    struct CLoop;
    UINT Finish(CLoop& s, CBitCursor& in, UINT nState);
    bool StartRun(CLoop& s, CBitCursor& in, BYTE* pOut);
    UINT TakeControl(CLoop& s, UINT nCode);
    void DeliverPart(CLoop& s, UINT nCode, UINT nNew, UINT nLength, BYTE* pDst, UINT nRoom);
    void CopyString(CLoop& s, UINT nCode, bool bNew, UINT nLength, BYTE* pOut, BYTE* pDst, UINT nRoom);
    void UnwindCode(UINT nCode, BYTE* pLast);
    UINT FirstByte(UINT nCode) const;
    void DeliverCode(UINT nCode);
    UINT DrainStack(BYTE* pOut, UINT nRoom);

    // Per code, where its string was last delivered, and its chain of
    // prefixes; one block, one base address for the loop.
    struct CTables;
    std::unique_ptr<CTables> m_pTables;

    UINT m_nNextCode = 0;
    UINT m_nCodeBits = 0;
    UINT m_nOldCode = 0;
    UINT m_nStackCount = 0; // bytes of the last string still waiting
    UINT m_nReadState = LZW_READ_FRESH;
    UINT m_nRunPos = 0; // bytes of the current run delivered so far
};
