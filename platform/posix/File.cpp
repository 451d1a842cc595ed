#include "platform/File.h"

#include "platform/FaultInjection.h"
#include "platform/posix/StatInfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const intptr_t CFile::hFileNull = -1;

CFileException::CFileException(int nCause, long lOsError, const WCHAR* pszFileName)
    : m_cause(nCause), m_lOsError(lOsError), m_strFileName(pszFileName ? pszFileName : TZTEXT(""))
{
}

std::string CFileException::OsErrorText() const
{
    return TzOsErrorText(m_lOsError);
}

std::string TzOsErrorText(long lOsError)
{
    if (lOsError == TZ_ERROR_NOT_A_FILE)
        return "not a regular file";
    return std::strerror((int)lOsError);
}

static int CauseFromErrno(int nError)
{
    switch (nError) {
    case ENOENT:
        return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR:
        return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS:
        return CFileException::accessDenied;
    // A quota or file-size limit is reported like a full disk, since in each case no more can be
    // written.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CFileException::diskFull;
    default:
        return CFileException::genericException;
    }
}

CFile::CFile() : m_hFile(hFileNull) {}

// A failing close goes unreported here, because a destructor must not throw; call Close to learn
// of it.
CFile::~CFile()
{
    if (m_hFile != hFileNull)
        ::close((int)m_hFile);
}

BOOL CFile::Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError)
{
    int nFlags;
    // Any open file may be removed here: shareDelete changes nothing.
    switch (nOpenFlags & ~(UINT)shareDelete) {
    case modeRead:
        nFlags = O_RDONLY;
        break;
    case modeWrite:
        nFlags = O_WRONLY;
        break;
    case modeCreate | modeWrite:
        nFlags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case modeCreate | modeNoReplace | modeWrite:
        nFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    default:
        if (pError)
            *pError = CFileException(CFileException::genericException, EINVAL, pszFileName);
        return FALSE;
    }
    m_strFileName = pszFileName ? pszFileName : TZTEXT("");
    long lFault;
    if (TzFaultHit(TZ_FAULT_OPEN, &lFault, m_strFileName.c_str())) {
        if (pError)
            *pError = CFileException(CauseFromErrno((int)lFault), lFault, pszFileName);
        return FALSE;
    }
    std::string path = TzToUtf8(pszFileName);
    // Not blocking on open: a named pipe under the name would wait for a
    // writer forever, and the job with it. Only regular files are ours.
    int fd = path.empty() ? (errno = ENOENT, -1)
                          : ::open(path.c_str(), nFlags | O_CLOEXEC | O_NONBLOCK, (nFlags & O_EXCL) ? 0600 : 0666);
    if (fd >= 0) {
        struct stat st;
        const bool bStat = fstat(fd, &st) == 0;
        if (!bStat || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = bStat && !S_ISDIR(st.st_mode) ? EINVAL : EISDIR;
        } else {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        if (pError)
            *pError = CFileException(CauseFromErrno(errno), errno, pszFileName);
        return FALSE;
    }
    m_hFile = fd;
    return TRUE;
}

CFile* CFile::Duplicate() const
{
    if (m_hFile == hFileNull)
        ThrowOsError(EBADF);
    // The new descriptor shares its file offset with the old one, so a sequential read through
    // either object moves both; ReadAt and WriteAt do not use that offset. The caller owns the
    // returned object.
    int fd = ::fcntl((int)m_hFile, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowOsError(errno);
    CFile* pFile = new CFile;
    pFile->m_hFile = fd;
    pFile->m_strFileName = m_strFileName;
    return pFile;
}

BOOL CFile::GetInfo(TzFileInfo* pInfo) const
{
    struct stat st;
    if (m_hFile == hFileNull || ::fstat((int)m_hFile, &st) != 0)
        return FALSE;
    TzFileInfoFromStat(st, pInfo);
    return TRUE;
}

void CFile::CopyAttributes(const TzFileInfo& from)
{
    if (m_hFile == hFileNull)
        return;
    const int fd = (int)m_hFile;
    // Owner first: changing it clears the set-id bits, and a group the
    // process cannot give must not get the source's group permissions.
    UINT nMode = from.nMode & 0777;
    // If owner and group together are refused, the group is tried alone, with -1 leaving the owner
    // as it is. If that fails too, the group bits are dropped: 0640 becomes 0600.
    if (::fchown(fd, (uid_t)from.nOwner, (gid_t)from.nGroup) != 0 && ::fchown(fd, (uid_t)-1, (gid_t)from.nGroup) != 0)
        nMode &= ~070u;
    ::fchmod(fd, (mode_t)nMode);
    struct timespec times[2];
    // Times are nanosecond counts: 1500000000 splits into 1 second and 500000000 nanoseconds. A
    // later write would move the modified time again, so attributes belong after the last one.
    times[0].tv_sec = (time_t)(from.nAccessed / 1000000000);
    times[0].tv_nsec = (long)(from.nAccessed % 1000000000);
    times[1].tv_sec = (time_t)(from.nModified / 1000000000);
    times[1].tv_nsec = (long)(from.nModified % 1000000000);
    ::futimens(fd, times);
}

void CFile::ThrowOsError(long lOsError) const
{
    throw CFileException(CauseFromErrno((int)lOsError), lOsError, m_strFileName.c_str());
}

UINT CFile::Read(void* pBuffer, UINT nCount)
{
    return ReadFrom(nullptr, pBuffer, nCount);
}

// With a null pPos this reads at the file offset and advances it; otherwise pread leaves the
// offset alone. Short reads are continued, so a result below nCount means the end of the file was
// reached.
UINT CFile::ReadFrom(const ULONGLONG* pPos, void* pBuffer, UINT nCount) const
{
    if (m_hFile == hFileNull)
        ThrowOsError(EBADF);
    long lFault;
    if (nCount > 0 && TzFaultHit(TZ_FAULT_READ, &lFault))
        ThrowOsError(lFault);
    UINT nDone = 0;
    while (nDone < nCount) {
        char* p = (char*)pBuffer + nDone;
        ssize_t n = pPos ? ::pread((int)m_hFile, p, nCount - nDone, (off_t)(*pPos + nDone))
                         : ::read((int)m_hFile, p, nCount - nDone);
        if (n < 0) {
            // A signal interrupted the call before any byte was transferred, so the same request
            // is repeated.
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            break;
        nDone += (UINT)n;
    }
    return nDone;
}

void CFile::Write(const void* pBuffer, UINT nCount)
{
    WriteTo(nullptr, pBuffer, nCount);
}

// Returns only once all nCount bytes are written. When it throws, some of them may already be in
// the file.
void CFile::WriteTo(const ULONGLONG* pPos, const void* pBuffer, UINT nCount) const
{
    if (m_hFile == hFileNull)
        ThrowOsError(EBADF);
    long lFault;
    if (TzFaultHit(TZ_FAULT_WRITE, &lFault))
        ThrowOsError(lFault);
    UINT nDone = 0;
    while (nDone < nCount) {
        const char* p = (const char*)pBuffer + nDone;
        ssize_t n = pPos ? ::pwrite((int)m_hFile, p, nCount - nDone, (off_t)(*pPos + nDone))
                         : ::write((int)m_hFile, p, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        // No progress without an error would repeat forever, so it is reported as a full disk.
        if (n == 0)
            ThrowOsError(ENOSPC);
        nDone += (UINT)n;
    }
}

ULONGLONG CFile::Seek(LONGLONG lOffset, UINT nFrom)
{
    // Any origin other than end or current counts from the beginning.
    int nWhence = nFrom == end ? SEEK_END : nFrom == current ? SEEK_CUR : SEEK_SET;
    off_t pos = ::lseek((int)m_hFile, (off_t)lOffset, nWhence);
    if (pos < 0)
        ThrowOsError(errno);
    return (ULONGLONG)pos;
}

ULONGLONG CFile::GetLength() const
{
    // Asking for the size this way leaves the file offset alone, which seeking to the end would
    // not.
    struct stat st;
    if (fstat((int)m_hFile, &st) != 0)
        ThrowOsError(errno);
    return (ULONGLONG)st.st_size;
}

void CFile::Flush()
{
    long lFault;
    if (m_hFile != hFileNull && TzFaultHit(TZ_FAULT_FLUSH, &lFault))
        ThrowOsError(lFault);
    // EINVAL means the file does not support synchronising, which is not treated as a failure.
    if (m_hFile != hFileNull && ::fsync((int)m_hFile) != 0 && errno != EINVAL)
        ThrowOsError(errno);
}

void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    int fd = (int)m_hFile;
    // Cleared before closing, so that after a failure the destructor does not close the same
    // number again, which may by then belong to another file. EINTR is accepted because Linux has
    // already released the descriptor.
    m_hFile = hFileNull;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

UINT CFile::ReadAt(ULONGLONG nPos, void* pBuffer, UINT nCount) const
{
    return ReadFrom(&nPos, pBuffer, nCount);
}

void CFile::WriteAt(ULONGLONG nPos, const void* pBuffer, UINT nCount) const
{
    WriteTo(&nPos, pBuffer, nCount);
}
