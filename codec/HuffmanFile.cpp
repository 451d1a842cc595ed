#include "codec/HuffmanFile.h"

#include "codec/BitReader.h"

#include <cstring>
#include <utility>

CHuffmanFile::CHuffmanFile() : CCompressedFile(COMPRESS_HUFFMAN)
{
    InitTree();
}

BOOL CHuffmanFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_nCompressionType = COMPRESS_HUFFMAN;
    InitTree();
    m_bEnded = false;
    return CCompressedFile::Open(pszFileName, nOpenFlags, pError);
}

void CHuffmanFile::InitTree()
{
    std::memset(m_Nodes, 0, sizeof m_Nodes);
    m_Nodes[HUFF_ROOT_NODE] = {2, -1, FALSE, 1};
    m_Nodes[1] = {1, HUFF_ROOT_NODE, TRUE, HUFF_END_OF_STREAM};
    m_Nodes[2] = {1, HUFF_ROOT_NODE, TRUE, HUFF_ESCAPE};
    for (int c = 0; c < 256; ++c)
        m_Leaf[c] = -1;
    m_Leaf[HUFF_END_OF_STREAM] = 1;
    m_Leaf[HUFF_ESCAPE] = 2;
    m_nNextFreeNode = 3;
}

// Splits the lightest leaf into itself and a new leaf of weight 0 for c.
void CHuffmanFile::AddLeaf(int c)
{
    const int nLightest = (int)m_nNextFreeNode - 1;
    const int nNew = (int)m_nNextFreeNode;
    const int nZero = (int)m_nNextFreeNode + 1;
    m_nNextFreeNode += 2;

    m_Nodes[nNew] = m_Nodes[nLightest];
    m_Nodes[nNew].nParent = nLightest;
    m_Leaf[m_Nodes[nNew].nChild] = nNew;

    m_Nodes[nLightest].bChildIsLeaf = FALSE;
    m_Nodes[nLightest].nChild = nNew;

    m_Nodes[nZero] = {0, nLightest, TRUE, c};
    m_Leaf[c] = nZero;
}

void CHuffmanFile::WriteSymbol(int c)
{
    int nNode = m_Leaf[c];
    const bool bKnown = nNode != -1;
    if (!bKnown)
        nNode = m_Leaf[HUFF_ESCAPE];
    // Gathered from the leaf up, so the bit below the root is the highest.
    uint64_t nCode = 0;
    int nLength = 0;
    while (nNode != HUFF_ROOT_NODE) {
        if ((nNode & 1) == 0)
            nCode |= 1ull << nLength;
        ++nLength;
        nNode = m_Nodes[nNode].nParent;
    }
    // Root weights below 32769 keep codes far shorter than 32 bits; the split
    // only makes the writer safe whatever the tree.
    if (nLength > 32) {
        OutputBits((UINT)(nCode >> 32), nLength - 32);
        nLength = 32;
    }
    OutputBits((UINT)nCode, nLength);
    if (!bKnown) {
        OutputBits((UINT)c, 8);
        AddLeaf(c);
    }
}

void CHuffmanFile::UpdateWeights(int c)
{
    if (m_Nodes[HUFF_ROOT_NODE].nWeight == HUFF_MAX_WEIGHT)
        HalveWeights();
    if (m_Leaf[c] == -1)
        return;
    HuffNode* const pNodes = m_Nodes;
    // Unsigned node numbers: the step from a node to its parent is then one
    // load and one shift, the loop's whole critical path. The root has no
    // node before it to swap with; it is counted last.
    UINT nNode = (UINT)m_Leaf[c];
    while (nNode != HUFF_ROOT_NODE) {
        const UINT nWeight = ++pNodes[nNode].nWeight;
        if (pNodes[nNode - 1].nWeight < nWeight) {
            // The weights before this node never increase with the index, so
            // the nodes lighter than the new weight form one run that ends
            // at nNode - 1, and its first node is where a step-by-step
            // search down from nNode stops. Most runs are a single node;
            // longer ones are bisected.
            UINT nHigh = nNode - 1;
            UINT nLow = nHigh;
            if (nHigh > 0 && pNodes[nHigh - 1].nWeight < nWeight) {
                nLow = 0;
                --nHigh;
                while (nLow < nHigh) {
                    const UINT nMid = (nLow + nHigh) >> 1;
                    if (pNodes[nMid].nWeight < nWeight)
                        nHigh = nMid;
                    else
                        nLow = nMid + 1;
                }
            }
            SwapNodes((int)nNode, (int)nLow);
            nNode = nLow;
        }
        nNode = (UINT)pNodes[nNode].nParent;
    }
    ++pNodes[HUFF_ROOT_NODE].nWeight;
}

// Exchanges the subtrees at i and j; each slot keeps its own parent.
void CHuffmanFile::SwapNodes(int i, int j)
{
    HuffNode& a = m_Nodes[i];
    HuffNode& b = m_Nodes[j];
    if (a.bChildIsLeaf) {
        m_Leaf[a.nChild] = j;
    } else {
        m_Nodes[a.nChild].nParent = j;
        m_Nodes[a.nChild + 1].nParent = j;
    }
    if (b.bChildIsLeaf) {
        m_Leaf[b.nChild] = i;
    } else {
        m_Nodes[b.nChild].nParent = i;
        m_Nodes[b.nChild + 1].nParent = i;
    }
    std::swap(a.nWeight, b.nWeight);
    std::swap(a.bChildIsLeaf, b.bChildIsLeaf);
    std::swap(a.nChild, b.nChild);
}

void CHuffmanFile::HalveWeights()
{
    const int nUsed = (int)m_nNextFreeNode;

    // Leaves to the top of the used nodes, in their order, halved upwards.
    int j = nUsed - 1;
    for (int i = nUsed - 1; i >= 0; --i) {
        if (m_Nodes[i].bChildIsLeaf) {
            m_Nodes[j] = m_Nodes[i];
            m_Nodes[j].nWeight = (m_Nodes[j].nWeight + 1) / 2;
            --j;
        }
    }

    // Internal nodes, each over the next pair from the bottom, sorted in
    // below the nodes already placed. The pair's sum is at least the weight
    // of node i, so k stops at i at the latest and the moves stay below i.
    for (int i = nUsed - 2; j >= 0; i -= 2, --j) {
        const UINT nWeight = m_Nodes[i].nWeight + m_Nodes[i + 1].nWeight;
        m_Nodes[j].nWeight = nWeight;
        m_Nodes[j].bChildIsLeaf = FALSE;
        int k = j + 1;
        while (nWeight < m_Nodes[k].nWeight)
            ++k;
        --k;
        std::memmove(&m_Nodes[j], &m_Nodes[j + 1], (size_t)(k - j) * sizeof(HuffNode));
        m_Nodes[k].nWeight = nWeight;
        m_Nodes[k].bChildIsLeaf = FALSE;
        m_Nodes[k].nChild = i;
    }

    for (int i = nUsed - 1; i >= 0; --i) {
        if (m_Nodes[i].bChildIsLeaf) {
            m_Leaf[m_Nodes[i].nChild] = i;
        } else {
            m_Nodes[m_Nodes[i].nChild].nParent = i;
            m_Nodes[m_Nodes[i].nChild + 1].nParent = i;
        }
    }
}

void CHuffmanFile::WriteData(const BYTE* pData, UINT nCount)
{
    if (!m_bOpen || !IsWriting())
        return;
    for (UINT i = 0; i < nCount; ++i) {
        WriteSymbol(pData[i]);
        UpdateWeights(pData[i]);
    }
    m_nUncompressedSize += nCount;
}

BOOL CHuffmanFile::EndStream()
{
    WriteSymbol(HUFF_END_OF_STREAM);
    FlushBits();
    return TRUE;
}

UINT CHuffmanFile::Read(void* pBuffer, UINT nCount)
{
    if (!m_bOpen || IsWriting() || m_bEnded || nCount == 0)
        return 0;
    BYTE* const pOut = static_cast<BYTE*>(pBuffer);
    CBitReader in(*this);
    const HuffNode* const pNodes = m_Nodes;
    UINT nDelivered = 0;
    while (nDelivered < nCount) {
        UINT nNode = HUFF_ROOT_NODE;
        while (!pNodes[nNode].bChildIsLeaf)
            nNode = (UINT)pNodes[nNode].nChild + in.Get(1);
        int c = pNodes[nNode].nChild;
        if (c == HUFF_END_OF_STREAM) {
            m_bEnded = true;
            break;
        }
        if (c == HUFF_ESCAPE) {
            c = (int)in.Get(8);
            // A valid stream escapes only bytes not yet in the tree; adding
            // a second leaf for one would let a damaged stream grow the tree
            // past its 515 slots.
            if (m_Leaf[c] == -1)
                AddLeaf(c);
        }
        pOut[nDelivered++] = (BYTE)c;
        UpdateWeights(c);
    }
    in.End();
    return nDelivered;
}
