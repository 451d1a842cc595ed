/*
 * Deletes, renames and queries files by path, converting names to UTF-8 for the POSIX calls. When
 * a system call fails the result is FALSE and the reason stays in errno, so TzLastOsError must be
 * asked before another call changes it. Deleting and replacing first ask for an injected fault,
 * which fails them before the disk is touched.
 */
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

BOOL TzReplaceFile(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    if (Injected(TZ_FAULT_RENAME))
        return FALSE;
    std::string to = TzToUtf8(pszTo);
    if (::rename(TzToUtf8(pszFrom).c_str(), to.c_str()) != 0)
        return FALSE;
    // Make the new name durable too, before a caller deletes what it replaces.
    size_t nSlash = to.rfind('/');
    // The folder holds the name, so it is what gets synchronised: "/a/b" gives "/a", "/b" gives
    // "/" and "b" gives ".".
    std::string folder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : to.substr(0, nSlash);
    // Failing to open or synchronise the folder is not reported, as the rename has already taken
    // place.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
