// CMemoryChannel: the raw channel over memory. Reading takes bytes the
// caller holds; writing creates (emptying it) or appends to a vector the
// caller owns. The path given to Open is not used.
#pragma once

#include "codec/RawChannel.h"

#include <cstddef>
#include <vector>

class CMemoryChannel : public CRawChannel {
public:
    // The nSize bytes at pData, which stay the caller's and must outlive
    // the reading.
    void Attach(const BYTE* pData, size_t nSize);
    // *pSink, which must outlive the writing.
    void Attach(std::vector<BYTE>* pSink);
    void Detach();
    bool IsAttached() const { return m_pData || m_pSink; }

    int DetectType(const WCHAR* pszFileName) const override;
    // Memory attached for reading is never written, nor a sink read.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError) override;
    UINT Read(void* pBuffer, UINT nCount) override;
    UINT ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const override;
    // Runs out of memory with std::bad_alloc, as a file runs out of disk.
    void Write(const void* pData, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    // The memory stays attached.
    void Close() override {}
    // A sink cut short since Open wrote there (or memory that is only
    // read) fails as a vanished file does.
    void Rewrite(UINT nPos, const BYTE* pData, UINT nCount) override;

private:
    const BYTE* Data() const { return m_pSink ? m_pSink->data() : m_pData; }

    const BYTE* m_pData = nullptr;
    size_t m_nSize = 0;
    std::vector<BYTE>* m_pSink = nullptr;
    size_t m_nPos = 0;
};
