#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"
#include "platform/posix/StatInfo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Fails the call as the system would, with the injected error in errno.
static bool Injected(unsigned nKind)
{
    long lFault;
    if (!TzFaultHit(nKind, &lFault))
        return false;
    errno = (int)lFault;
    return true;
}

BOOL TzDeleteFile(const WCHAR* pszPath)
{
    if (Injected(TZ_FAULT_DELETE))
        return FALSE;
    return ::unlink(TzToUtf8(pszPath).c_str()) == 0;
}

// Makes a new name in the folder of path durable, before a caller deletes
// what the move replaces or leaves behind.
static void SyncFolderOf(const std::string& path)
{
    size_t nSlash = path.rfind('/');
    std::string folder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : path.substr(0, nSlash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

BOOL TzReplaceFile(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    std::string to = TzToUtf8(pszTo);
    if (::rename(TzToUtf8(pszFrom).c_str(), to.c_str()) != 0)
        return FALSE;
    SyncFolderOf(to);
    return TRUE;
}

// The no-replace move where the file system has no such rename: a second
// link is made under the new name (which fails if the name is taken), then
// the old name goes. A network file system may report a link as failed that
// was made; the link count tells.
static bool LinkThenUnlink(const std::string& from, const std::string& to)
{
    struct stat before;
    if (::lstat(from.c_str(), &before) != 0)
        return false;
    const int nLinked = TzRenameSupport() == TZ_RENAME_NO_FLAG_NO_LINK ? (errno = EPERM, -1)
                                                                       : ::link(from.c_str(), to.c_str());
    if (nLinked != 0) {
        const int nError = errno;
        struct stat after;
        struct stat made;
        if (nError == EEXIST || ::lstat(from.c_str(), &after) != 0 || after.st_nlink != before.st_nlink + 1 ||
            ::lstat(to.c_str(), &made) != 0 || made.st_ino != before.st_ino || made.st_dev != before.st_dev) {
            errno = nError;
            return false;
        }
    }
    // Should the old name stay, both names hold the file; the new one counts.
    ::unlink(from.c_str());
    return true;
}

BOOL TzRenameNoReplace(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    const std::string from = TzToUtf8(pszFrom);
    const std::string to = TzToUtf8(pszTo);
    const int nMoved = TzRenameSupport() != TZ_RENAME_AS_IS
                           ? (errno = EINVAL, -1)
                           : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (nMoved != 0) {
        // Refused only by a file system that lacks the flag; any other
        // failure (the name taken among them) is the answer.
        if (errno != EINVAL && errno != ENOSYS && errno != EPERM && errno != ENOTSUP)
            return FALSE;
        if (!LinkThenUnlink(from, to))
            return FALSE;
    }
    SyncFolderOf(to);
    return TRUE;
}

BOOL TzGetFileInfo(const WCHAR* pszPath, TzFileInfo* pInfo, BOOL bFollowLink)
{
    struct stat st;
    const std::string path = TzToUtf8(pszPath);
    if ((bFollowLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return FALSE;
    TzFileInfoFromStat(st, pInfo);
    return TRUE;
}

BOOL TzIsExistsError(long lOsError)
{
    return lOsError == EEXIST;
}

BOOL TzPathExists(const WCHAR* pszPath)
{
    struct stat st;
    return ::stat(TzToUtf8(pszPath).c_str(), &st) == 0;
}

BOOL TzIsDirectory(const WCHAR* pszPath)
{
    struct stat st;
    return ::stat(TzToUtf8(pszPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long TzLastOsError()
{
    return errno;
}
