// A codec object whose protected channel the tests can drive directly.
#pragma once

#include "TestSupport.h"

#include "codec/UncompressedFile.h"

class CChannelProbe : public CCompressedFile {
public:
    explicit CChannelProbe(int nType = COMPRESS_LZW) : CCompressedFile(COMPRESS_LZW), m_nType(nType) {}

    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override
    {
        m_nCompressionType = m_nType;
        return CCompressedFile::Open(pszFileName, nOpenFlags, pError);
    }

    using CCompressedFile::FlushBits;
    using CCompressedFile::InputBit;
    using CCompressedFile::InputBits;
    using CCompressedFile::m_nBufCount;
    using CCompressedFile::m_nHeaderPos;
    using CCompressedFile::m_nTransferred;
    using CCompressedFile::OutputBit;
    using CCompressedFile::OutputBits;
    using CCompressedFile::ReadByte;
    using CCompressedFile::ReadBytes;
    using CCompressedFile::WriteByte;
    using CCompressedFile::WriteBytes;

    // Close as a codec with a header closes: the counters patched.
    void CloseWithHeader()
    {
        m_bPatch = true;
        try {
            Close();
        } catch (...) {
            m_bPatch = false;
            throw;
        }
        m_bPatch = false;
    }

protected:
    BOOL EndStream() override { return m_bPatch; }

private:
    int m_nType;
    bool m_bPatch = false;
};

// Files whose first bytes name a type, or do not, and the counters a
// reader takes from them: the same for files and for memory.
struct HeaderCase {
    const char* name;
    Bytes content;
    int nType;
    UINT nUncompressed, nPayload;
};

inline std::vector<HeaderCase> HeaderCases()
{
    return {
        {"plain", BytesOf("hello world"), COMPRESS_NONE, 11, 11},
        {"typed", Bytes({'*', '*', '+', '+', 'L', 'Z', 'W', ' ', 7, 0, 0, 0, 9, 0, 0, 0}), COMPRESS_LZW, 7, 9},
        {"magic only", BytesOf("**++HUFF"), COMPRESS_HUFFMAN, 0, 0},
        {"half header", Bytes({'*', '*', '+', '+', 'L', 'Z', 'S', 'S', 5, 0, 0, 0, 1}), COMPRESS_LZSS, 5, 0},
        {"near miss", BytesOf("**++LZWx12345678"), COMPRESS_NONE, 16, 16},
        {"short", BytesOf("**++LZ"), COMPRESS_NONE, 6, 6},
        {"empty", {}, COMPRESS_NONE, 0, 0},
    };
}
