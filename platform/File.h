// CFile: the raw file the codecs read and write, and the exception its
// failed reads and writes raise.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>

class CFileException {
public:
    enum {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        accessDenied,
        diskFull,
        endOfFile,
    };

    CFileException(int nCause = none, long lOsError = 0, const WCHAR* pszFileName = nullptr);

    int m_cause;
    long m_lOsError;
    TzString m_strFileName;

    // The operating system's text for m_lOsError ("No such file or directory").
    std::string OsErrorText() const;
};

// The operating system's text for an error number of the platform.
std::string TzOsErrorText(long lOsError);

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens with exactly the accepted flags modeRead, modeWrite (existing file,
    // not truncated) or modeCreate | modeWrite (created or truncated). FALSE on
    // failure, with the cause in *pError when given. Directories never open.
    virtual BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Raw read: up to nCount bytes, fewer only at the end of the file.
    // Raises CFileException when the system reports an error.
    virtual UINT Read(void* pBuffer, UINT nCount);
    // Raw write of all nCount bytes; raises CFileException on failure.
    virtual void Write(const void* pBuffer, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOffset, UINT nFrom);
    virtual ULONGLONG GetLength() const;
    // Forces written data to the disk; raises CFileException on failure.
    virtual void Flush();
    // Raises CFileException when the system reports an error on close.
    virtual void Close();

    BOOL IsOpen() const { return m_hFile != hFileNull; }
    const TzString& GetFilePath() const { return m_strFileName; }

    static const intptr_t hFileNull;

protected:
    [[noreturn]] void ThrowOsError(long lOsError) const;

    intptr_t m_hFile;
    TzString m_strFileName;
};
