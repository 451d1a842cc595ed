// CHandleChannel: the raw channel over a file its owner opened for reading,
// so that a codec object reads through the handle that told the file's
// kind, length and magic: the file is opened once. The owner closes it.
#pragma once

#include "codec/RawChannel.h"

class CHandleChannel : public CRawChannel {
public:
    explicit CHandleChannel(CFile& file) : m_file(file) {}

    // The magic at the start of the file, read in place; none once the
    // bytes are to be taken as they stand.
    int DetectType(const WCHAR* pszFileName) const override;
    void TakeAsIs() { m_bAsIs = true; }
    // Reading only; the file is open already.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError) override;
    UINT Read(void* pBuffer, UINT nCount) override { return m_file.Read(pBuffer, nCount); }
    UINT ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const override
    {
        return m_file.ReadAt(nPos, pBuffer, nCount);
    }
    // Writing raises CFileException.
    void Write(const void* pData, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) override { return m_file.Seek(lOffset, nFrom); }
    ULONGLONG GetLength() const override { return m_file.GetLength(); }
    // The handle stays open: it is the owner's.
    void Close() override {}
    void Rewrite(UINT nPos, const BYTE* pData, UINT nCount) override;

private:
    CFile& m_file;
    bool m_bAsIs = false;
};
