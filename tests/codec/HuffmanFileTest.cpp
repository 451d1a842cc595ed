// The adaptive Huffman codec: exact payloads, the tree against a plain model
// (halvings included), any split of writes and reads, damaged streams and
// the header patch.
#include "CodecRoundTrip.h"

#include "codec/CompressedFileFactory.h"
#include "codec/HuffmanFile.h"

#include <cstdio>
#include <memory>

namespace {

// The encoder written the slow, obvious way: the swap target searched node
// by node. With bEscapeAll every byte goes out as an escape, which only a
// damaged stream does for a byte already in the tree; the model then adds
// no second leaf, as the codec's reader does.
class CHuffmanModel {
public:
    explicit CHuffmanModel(bool bEscapeAll = false) : m_bEscapeAll(bEscapeAll)
    {
        for (int& n : m_leaf)
            n = -1;
        m_nodes[0] = {2, -1, false, 1};
        m_nodes[1] = {1, 0, true, 256};
        m_nodes[2] = {1, 0, true, 257};
        m_leaf[256] = 1;
        m_leaf[257] = 2;
    }

    Bytes Encode(const Bytes& in)
    {
        for (uint8_t b : in) {
            Write(b);
            Update(b);
        }
        Write(256);
        return m_bits.Take(true);
    }

    int m_nNext = 3;
    int m_nHalvings = 0;

private:
    struct Node {
        uint32_t nWeight;
        int nParent;
        bool bLeaf;
        int nChild;
    };

    void Write(int c)
    {
        bool bEscape = m_leaf[c] == -1 || (m_bEscapeAll && c < 256);
        int nNode = bEscape ? m_leaf[257] : m_leaf[c];
        std::vector<int> path;
        for (; nNode != 0; nNode = m_nodes[nNode].nParent)
            path.push_back(nNode % 2 == 0 ? 1 : 0);
        for (size_t i = path.size(); i-- > 0;)
            m_bits.Put((uint32_t)path[i], 1);
        if (bEscape) {
            m_bits.Put((uint32_t)c, 8);
            if (m_leaf[c] == -1)
                AddLeaf(c);
        }
    }
    void AddLeaf(int c)
    {
        int nLight = m_nNext - 1, nNew = m_nNext, nZero = m_nNext + 1;
        m_nNext += 2;
        m_nodes[nNew] = m_nodes[nLight];
        m_nodes[nNew].nParent = nLight;
        m_leaf[m_nodes[nNew].nChild] = nNew;
        m_nodes[nLight].bLeaf = false;
        m_nodes[nLight].nChild = nNew;
        m_nodes[nZero] = {0, nLight, true, c};
        m_leaf[c] = nZero;
    }
    void Update(int c)
    {
        if (m_nodes[0].nWeight == 32768)
            Halve();
        for (int nNode = m_leaf[c]; nNode != -1; nNode = m_nodes[nNode].nParent) {
            m_nodes[nNode].nWeight++;
            int nTarget = nNode;
            while (nTarget > 0 && m_nodes[nTarget - 1].nWeight < m_nodes[nNode].nWeight)
                --nTarget;
            if (nTarget != nNode) {
                Swap(nNode, nTarget);
                nNode = nTarget;
            }
        }
    }
    void Point(int nNode, int nAt)
    {
        if (m_nodes[nNode].bLeaf) {
            m_leaf[m_nodes[nNode].nChild] = nAt;
        } else {
            m_nodes[m_nodes[nNode].nChild].nParent = nAt;
            m_nodes[m_nodes[nNode].nChild + 1].nParent = nAt;
        }
    }
    void Swap(int i, int j)
    {
        Point(i, j);
        Point(j, i);
        std::swap(m_nodes[i].nWeight, m_nodes[j].nWeight);
        std::swap(m_nodes[i].bLeaf, m_nodes[j].bLeaf);
        std::swap(m_nodes[i].nChild, m_nodes[j].nChild);
    }
    void Halve()
    {
        ++m_nHalvings;
        int j = m_nNext - 1;
        for (int i = m_nNext - 1; i >= 0; --i)
            if (m_nodes[i].bLeaf) {
                m_nodes[j] = m_nodes[i];
                m_nodes[j].nWeight = (m_nodes[j].nWeight + 1) / 2;
                --j;
            }
        for (int i = m_nNext - 2; j >= 0; i -= 2, --j) {
            uint32_t w = m_nodes[i].nWeight + m_nodes[i + 1].nWeight;
            m_nodes[j].nWeight = w;
            m_nodes[j].bLeaf = false;
            int k = j + 1;
            while (w < m_nodes[k].nWeight)
                ++k;
            --k;
            for (int m = j; m < k; ++m)
                m_nodes[m] = m_nodes[m + 1];
            m_nodes[k].nWeight = w;
            m_nodes[k].bLeaf = false;
            m_nodes[k].nChild = i;
        }
        for (int i = m_nNext - 1; i >= 0; --i)
            Point(i, i);
    }

    bool m_bEscapeAll;
    CBitPacker m_bits;
    int m_leaf[258];
    Node m_nodes[515] = {};
};

Bytes Compress(const Bytes& data, const CallSizes& split = nullptr)
{
    return CompressInCalls<CHuffmanFile>(data, split);
}

Bytes Expand(const Bytes& container, size_t nWant, const CallSizes& split = nullptr)
{
    return ExpandInCalls<CHuffmanFile>(container, nWant, split);
}

// Every byte value, in a skewed mix: all 515 nodes in use and codes of
// many lengths.
Bytes AllValuesSkewed(size_t nCount, uint32_t nSeed)
{
    Bytes data = PseudoRandomBytes(nCount, nSeed);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i < 256 ? (uint8_t)i : (uint8_t)(data[i] % (1 + data[i] % 64));
    return data;
}

TEST(HuffmanFileTest, PayloadsMatchTheFormatExamples)
{
    struct Case {
        const char* name;
        Bytes input;
        Bytes payload;
    } cases[] = {
        {"empty", {}, {0x00}},
        {"one byte", BytesOf("a"), {0xB0, 0xC0}},
        {"three bytes", BytesOf("abc"), {0xB0, 0x8C, 0x43, 0x1A}},
        {"four a", BytesOf("aaaa"), {0xB0, 0xB6}},
    };
    for (const Case& c : cases) {
        Bytes file = Compress(c.input);
        EXPECT_EQ(file, Container(COMPRESS_HUFFMAN, c.payload, (uint32_t)c.input.size()))
            << c.name << ": " << HexOf(file);
        // The last byte is written, so the end code is always whole.
        EXPECT_EQ(Expand(file, c.input.size() + 10), c.input) << c.name;
    }

    ScratchFolder folder;
    TzString path = folder.Wide("abc.huf");
    CHuffmanFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.WriteData(BytesOf("abc").data(), 3);
    file.Close();
    EXPECT_EQ(ReadWholeFile(folder / "abc.huf"),
              Bytes({0x2A, 0x2A, 0x2B, 0x2B, 0x48, 0x55, 0x46, 0x46, 3, 0, 0, 0, 4, 0, 0, 0, 0xB0, 0x8C, 0x43, 0x1A}));
}

// One halving, worked by hand (node: weight, children or symbol). After
// 32763 'a' and "bbb" the root has reached 32768:
//   0: 32768 (1,2)  1: 'a' 32763  2: 5 (3,4)  3: 'b' 3  4: 2 (5,6)
//   5: EOS 1  6: ESC 1
// so the next byte, 'a' (code 0), halves before its update. The leaves,
// halved upwards, go to the bottom in their order (a 16382, b 2, EOS 1,
// ESC 1) and the inner nodes are rebuilt in pairs from the bottom, each
// placed above the nodes no heavier than itself: EOS and ESC now hang
// under node 3, 'b' moves to node 4.
//   0: 16386 (1,2)  1: 'a' 16382  2: 4 (3,4)  3: 2 (5,6)  4: 'b' 2
// Then 'b' is 11 (it was 10), and its update (2 to 3, swapped above node 3)
// puts EOS under node 4 again: EOS 110. Halving 'b' down to 1 would leave
// it below node 3 and give EOS 100.
TEST(HuffmanFileTest, HalvingRebuildsTheTreeAsWorkedByHand)
{
    Bytes input(32763, 'a');
    for (char c : std::string("bbbab")) // not insert: g++ 12 at -O3 sees a bogus overflow there
        input.push_back((uint8_t)c);
    CBitPacker bits;
    bits.Put(1, 1); // 'a': escape in the first tree, then the byte
    bits.Put('a', 8);
    bits.Put(0x1, 2); // 'a' below the escape's old place
    bits.Put(1, 1);   // 'a' as the root's second child, then first
    for (int i = 0; i < 32760; ++i)
        bits.Put(0, 1);
    bits.Put(0x2, 2); // 'b': escape, under node 2 with EOS
    bits.Put('b', 8);
    bits.Put(0x5, 3); // 'b'
    bits.Put(0x3, 2); // 'b'
    bits.Put(0, 1);   // 'a', then the halving
    bits.Put(0x3, 2); // 'b' at node 4
    bits.Put(0x6, 3); // end of stream
    const Bytes file = Container(COMPRESS_HUFFMAN, bits.Take(true), (uint32_t)input.size());
    ASSERT_EQ(input.size(), 32768u);
    EXPECT_TRUE(Compress(input) == file);
    EXPECT_TRUE(Expand(file, input.size() + 1) == input);
}

// The root starts at 2 and halving runs when it has reached 32768, so the
// first halving comes with the 32767th byte; long inputs halve many times.
// The model's halving is the codec's written plainly, so it proves nothing
// about halving itself (the test above does); through many halvings it
// checks the tree updates between them.
TEST(HuffmanFileTest, TreeFollowsThePlainModelThroughHalvings)
{
    CHuffmanModel before, at;
    before.Encode(Bytes(32766, 'a'));
    at.Encode(Bytes(32767, 'a'));
    EXPECT_EQ(before.m_nHalvings, 0);
    EXPECT_EQ(at.m_nHalvings, 1);

    struct Case {
        const char* name;
        Bytes input;
        int nMinHalvings;
    } cases[] = {
        {"one value", Bytes(32767, 'a'), 1},
        {"all values skewed", AllValuesSkewed(400000, 4), 20},
        {"random", PseudoRandomBytes(200000, 6), 10},
        {"text", RepetitiveText(300000), 15},
        {"binary", SliceOf(TestProgramBytes(), 400000), 10},
    };
    for (const Case& c : cases) {
        if (c.input.empty())
            continue;
        CHuffmanModel model;
        Bytes expected = model.Encode(c.input);
        EXPECT_GE(model.m_nHalvings, c.nMinHalvings) << c.name;
        EXPECT_TRUE(PayloadOf(Compress(c.input)) == expected) << c.name;
    }
    CHuffmanModel full;
    full.Encode(AllValuesSkewed(1000, 1));
    EXPECT_EQ(full.m_nNext, HUFF_NODE_COUNT);
}

TEST(HuffmanFileTest, AnySplitOfWritesOrReadsGivesTheResultOfOneCall)
{
    Bytes data = AllValuesSkewed(120000, 8);
    Bytes one = Compress(data);
    ASSERT_EQ(Expand(one, data.size()), data);
    const CallSizes splits[] = {
        [](size_t) { return (size_t)1; },
        [](size_t i) { return i % 2 ? (size_t)0 : (size_t)7; },
        [](size_t i) { return (size_t)(i * 7919 % 20000 + 1); },
    };
    for (size_t s = 0; s < std::size(splits); ++s) {
        EXPECT_TRUE(Compress(data, splits[s]) == one) << "write split " << s;
        EXPECT_TRUE(Expand(one, data.size(), splits[s]) == data) << "read split " << s;
    }
}

TEST(HuffmanFileTest, EscapeOfAByteAlreadyInTheTreeAddsNoLeaf)
{
    // Escaping a byte that is already in the tree, again and again, would
    // add a leaf each time and run past the 515 nodes.
    Bytes data = AllValuesSkewed(3000, 2);
    Bytes escaped = CHuffmanModel(true).Encode(data);
    EXPECT_EQ(Expand(Container(COMPRESS_HUFFMAN, escaped, (uint32_t)data.size()), data.size()), data);
}

TEST(HuffmanFileTest, RoundTripsRealAndGeneratedFiles)
{
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"binary", SliceOf(TestProgramBytes(), 2000000)},
        {"text", SliceOf(RepositoryText(), 1000000)},
        {"all byte values", AllValuesSkewed(300000, 3)},
        {"long run", Bytes(1000000, 'z')},
    };
    for (const Case& c : cases) {
        if (c.input.empty())
            continue;
        Bytes file = Compress(c.input);
        EXPECT_TRUE(Expand(file, c.input.size()) == c.input) << c.name;
    }
}

} // namespace
