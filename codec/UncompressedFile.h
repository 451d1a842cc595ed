// CUncompressedFile: the pass-through codec of plain files, which have no
// header: the file is exactly the data.
#pragma once

#include "codec/CompressedFile.h"

class CUncompressedFile : public CCompressedFile {
public:
    CUncompressedFile() : CCompressedFile(COMPRESS_NONE) {}

    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* pBuffer, UINT nCount) override;
    void WriteData(const BYTE* pData, UINT nCount) override;
};
