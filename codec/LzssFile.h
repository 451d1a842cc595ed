// CLzssFile: the LZSS codec ("**++LZSS"). Tokens are literals (1 + 8 bits)
// or copies of 2 to 17 bytes from a 4096-byte window (0 + 12-bit position +
// 4-bit length - 2); position 0 ends the stream. The encoder finds its
// matches in a binary search tree over the window's 17-byte strings.
#pragma once

#include "codec/CompressedFile.h"

constexpr UINT LZSS_WINDOW_SIZE = 4096;
constexpr UINT LZSS_POSITION_BITS = 12;
constexpr UINT LZSS_LENGTH_BITS = 4;
constexpr int LZSS_MIN_MATCH = 2;
constexpr int LZSS_LOOK_AHEAD = 17;
constexpr UINT LZSS_ROOT_NODE = 4096;
constexpr UINT LZSS_NO_NODE = 0;
constexpr UINT LZSS_END_POSITION = 0;
// Bytes of a copy that a read can leave for the next: a copy is at most 17
// bytes long and hands out at least its first.
constexpr UINT LZSS_MAX_CARRY = LZSS_LOOK_AHEAD - 1;

enum { LZSS_ENCODE_FILL = 0, LZSS_ENCODE_READY = 1, LZSS_ENCODE_RUN = 2 };

struct LzssTreeNode {
    UINT nParent;
    UINT nSmaller;
    UINT nLarger;
};

class CLzssFile : public CCompressedFile {
public:
    CLzssFile();

    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Expands up to nCount bytes; fewer only when the end token is read, and
    // 0 from then on.
    UINT Read(void* pBuffer, UINT nCount) override;
    // Compresses; any split of the data into calls gives the payload of one
    // call with all the bytes.
    void WriteData(const BYTE* pData, UINT nCount) override;

protected:
    // The rest of the look-ahead and the end token.
    BOOL EndStream() override;

private:
    void Encode(const BYTE* pData, BOOL bEndOfInput);
    void PutWindowByte(UINT nPos, BYTE b);
    void ResetTree();
    int InsertString(UINT nNew, int& nMatchPos);
    void RemoveString(UINT p);
    void SpliceNode(UINT nOld, UINT nNew);
    void SubstituteNode(UINT nOld, UINT nNew);
    UINT FindPredecessor(UINT nNode) const;

    int m_nEncodeState = LZSS_ENCODE_FILL;
    int m_nCurrentPos = 1;
    int m_nLookAhead = 0;
    // Positions still to advance after the token just written; above 0 only
    // while the encoder waits for the input byte of the next step.
    int m_nReplaceCount = 0;
    int m_nMatchLength = 0;
    int m_nMatchPos = 0;
    UINT m_nInputLeft = 0;
    int m_nFilled = 0;
    UINT m_nBufPos = 0;
    UINT m_nCarryCount = 0;
    UINT m_nCarryPos = 0;
    BYTE m_Carry[LZSS_MAX_CARRY] = {};
    bool m_bEnded = false;
    // The window, followed by a copy of its first 17 bytes so that the
    // encoder compares strings that wrap without reducing each index.
    BYTE m_Window[LZSS_WINDOW_SIZE + LZSS_LOOK_AHEAD];
    LzssTreeNode m_Tree[LZSS_WINDOW_SIZE + 1];
};
