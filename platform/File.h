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

// Our own error number, outside the system's ranges on both platforms: the
// name is taken by something that is not a regular file (a folder, device,
// pipe or socket), which is never read or replaced.
constexpr long TZ_ERROR_NOT_A_FILE = 0x20000001;

enum TzFileKind : UINT {
    TZ_FILE_REGULAR,
    TZ_FILE_LINK, // only when links are not followed
    TZ_FILE_DIRECTORY,
    TZ_FILE_OTHER,
};

// What tells one file from another, and whether it changed.
struct TzFileInfo {
    uint64_t nVolume = 0; // device (POSIX), volume serial number (Windows)
    uint64_t nIndex = 0;  // inode (POSIX), file index (Windows)
    uint64_t nSize = 0;
    int64_t nModified = 0; // nanoseconds since 1970, in the file system's steps
    int64_t nAccessed = 0;
    UINT nKind = TZ_FILE_OTHER;
    UINT nMode = 0; // POSIX permission bits
    UINT nOwner = 0;
    UINT nGroup = 0;
};

inline bool TzSameFile(const TzFileInfo& a, const TzFileInfo& b)
{
    return a.nVolume == b.nVolume && a.nIndex == b.nIndex;
}

// The same file, and neither written nor cut since the first look.
inline bool TzSameFileState(const TzFileInfo& a, const TzFileInfo& b)
{
    return TzSameFile(a, b) && a.nKind == b.nKind && a.nSize == b.nSize && a.nModified == b.nModified;
}

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
        // With modeCreate: the file must not exist yet. It is created
        // exclusively, never through a link, readable by its owner only.
        modeNoReplace = 0x4000,
        // With any mode: the file may be removed while open, as POSIX always
        // lets it be (Windows: it is opened to share deletion). For a file
        // of the process's own that is held to go with it (CSpoolFile).
        shareDelete = 0x0040,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens with exactly the accepted flags modeRead, modeWrite (existing file,
    // not truncated), modeCreate | modeWrite (created or truncated) or
    // modeCreate | modeNoReplace | modeWrite (created, never an existing
    // file: TzIsExistsError tells that failure), each with shareDelete or
    // without. FALSE on failure, with the
    // cause in *pError when given. Directories never open.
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

    // A second object on the same open file, which stays open when this
    // one is closed. Raises CFileException when the system refuses.
    CFile* Duplicate() const;
    // The open file's identity, size and times. FALSE when the system cannot tell.
    BOOL GetInfo(TzFileInfo* pInfo) const;
    // Gives the open file the permission bits, owner and group (POSIX, where
    // the process may set them) and times of another. Best effort: what
    // cannot be set stays as created, owner-only and the current time.
    void CopyAttributes(const TzFileInfo& from);
    // Positional transfers at nPos from the start: several threads may use
    // one open file at once, each on its own range. Where the file's own
    // place stands afterwards is not defined (Windows moves it, POSIX does
    // not): Seek before the next Read or Write. ReadAt returns fewer than
    // nCount bytes only at the end of the file; WriteAt writes all of them,
    // extending the file as needed. Both raise CFileException as Read and
    // Write do.
    UINT ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const;
    void WriteAt(ULONGLONG nPos, const void* pBuffer, UINT nCount) const;

    BOOL IsOpen() const { return m_hFile != hFileNull; }
    const TzString& GetFilePath() const { return m_strFileName; }

    static const intptr_t hFileNull;

protected:
    [[noreturn]] void ThrowOsError(long lOsError) const;
    // Read and Write, and their positional forms: at *pPos, or at the
    // file's own place when pPos is null.
    UINT ReadFrom(const ULONGLONG* pPos, void* pBuffer, UINT nCount) const;
    void WriteTo(const ULONGLONG* pPos, const void* pBuffer, UINT nCount) const;

    intptr_t m_hFile;
    TzString m_strFileName;
};
