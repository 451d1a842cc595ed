// CFileChannel: the raw channel over the codec object's own CFile.
#pragma once

#include "codec/CompressionTypes.h"
#include "codec/RawChannel.h"

class CFileChannel : public CRawChannel {
public:
    explicit CFileChannel(CFile& file) : m_file(file) {}

    int DetectType(const WCHAR* pszFileName) const override;
    // Refuses a path of COMPRESS_MAX_PATH characters or more, as a codec
    // object always has.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError) override;
    UINT Read(void* pBuffer, UINT nCount) override;
    UINT ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const override;
    void Write(const void* pData, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void Close() override;
    // Through the open file, never by its name.
    void Rewrite(UINT nPos, const BYTE* pData, UINT nCount) override;

private:
    CFile& m_file;
};
