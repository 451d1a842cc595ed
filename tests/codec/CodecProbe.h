// A codec object whose protected channel the tests can drive directly.
#pragma once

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
    using CCompressedFile::PatchHeader;
    using CCompressedFile::ReadByte;
    using CCompressedFile::ReadBytes;
    using CCompressedFile::WriteByte;
    using CCompressedFile::WriteBytes;

private:
    int m_nType;
};
