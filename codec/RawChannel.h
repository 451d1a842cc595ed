// CRawChannel: where a codec object's bytes come from and go to, a file or
// a memory buffer. The object picks one when it is opened; the byte channel
// above it calls it once per buffer refill or write-out, never per byte.
// Reads and writes raise CFileException where a file's would.
#pragma once

#include "platform/File.h"

class CRawChannel {
public:
    virtual ~CRawChannel() = default;

    // The type the channel's first bytes name, before it is opened (for
    // reading and appending, which take the type from the data itself).
    virtual int DetectType(const WCHAR* pszFileName) const = 0;
    // Opens with one of the flag values a codec object accepts.
    virtual BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError) = 0;
    virtual UINT Read(void* pBuffer, UINT nCount) = 0;
    // Reads at nPos of a channel open for reading; several threads may call
    // it at once, while nothing else uses the channel. Fewer than nCount
    // bytes only at the end. The channel's place is not defined afterwards:
    // Seek before the next Read.
    virtual UINT ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const = 0;
    virtual void Write(const void* pData, UINT nCount) = 0;
    virtual ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) = 0;
    virtual ULONGLONG GetLength() const = 0;
    virtual void Close() = 0;
    // After the last Write, before Close: puts nCount bytes at nPos of what
    // was written, without changing its length (the header patch). Raises
    // CFileException when that cannot be done.
    virtual void Rewrite(UINT nPos, const BYTE* pData, UINT nCount) = 0;
};
