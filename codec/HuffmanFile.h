// CHuffmanFile: the adaptive Huffman codec ("**++HUFF"). Encoder and decoder
// start from the same three-node tree (end of stream, escape) and update it
// identically after every byte, so no table is stored. A byte not yet in the
// tree goes out as the escape code and its 8 bits; the stream ends with the
// end-of-stream code and is padded to a whole byte.
#pragma once

#include "codec/CompressedFile.h"

constexpr int HUFF_END_OF_STREAM = 256;
constexpr int HUFF_ESCAPE = 257;
constexpr int HUFF_SYMBOL_COUNT = 258;
constexpr int HUFF_NODE_COUNT = 515;
constexpr int HUFF_ROOT_NODE = 0;
constexpr UINT HUFF_MAX_WEIGHT = 32768;

struct HuffNode {
    UINT nWeight;
    int nParent;
    BOOL bChildIsLeaf;
    // A leaf's symbol, or an internal node's first child (the second is
    // nChild + 1).
    int nChild;
};

class CHuffmanFile : public CCompressedFile {
public:
    CHuffmanFile();

    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Expands up to nCount bytes; fewer only when the end-of-stream code is
    // read, and 0 from then on.
    UINT Read(void* pBuffer, UINT nCount) override;
    // Compresses; any split of the data into calls gives the same payload.
    void WriteData(const BYTE* pData, UINT nCount) override;

protected:
    // The end-of-stream code and the last partial byte.
    BOOL EndStream() override;

private:
    void InitTree();
    void AddLeaf(int c);
    void WriteSymbol(int c);
    void UpdateWeights(int c);
    void HalveWeights();
    void SwapNodes(int i, int j);

    int m_Leaf[HUFF_SYMBOL_COUNT];
    UINT m_nNextFreeNode = 0;
    HuffNode m_Nodes[HUFF_NODE_COUNT];
    bool m_bEnded = false;
};
