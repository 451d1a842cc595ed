#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"
#include "platform/posix/StatInfo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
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

static bool IsExpected(const std::string& path, const TzFileInfo& expected)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    TzFileInfo now;
    TzFileInfoFromStat(st, &now);
    return TzSameFileState(now, expected);
}

static bool LacksFlag(int nError)
{
    return nError == EINVAL || nError == ENOSYS || nError == EPERM || nError == ENOTSUP;
}

static bool MoveNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return LacksFlag(errno) && LinkThenUnlink(from, to);
}

// Where the names cannot be exchanged: the old file is moved aside (no
// replace), checked, and the new one moved into the free name. For a moment
// the name is empty; nothing is ever replaced.
static TzGuardResult ReplaceByMoves(const std::string& fresh, const std::string& target, const TzFileInfo& expected)
{
    const std::string aside = fresh + ".old";
    if (!MoveNoReplace(target, aside))
        return errno == ENOENT ? TZ_GUARD_CHANGED : TZ_GUARD_FAILED;
    if (!IsExpected(aside, expected)) {
        const int nError = errno;
        if (!MoveNoReplace(aside, target)) {
            errno = nError;
            return TZ_GUARD_FAILED;
        }
        return TZ_GUARD_CHANGED;
    }
    if (!MoveNoReplace(fresh, target)) {
        const int nError = errno;
        if (!MoveNoReplace(aside, target))
            errno = nError;
        return TZ_GUARD_FAILED;
    }
    SyncFolderOf(target);
    ::unlink(aside.c_str());
    return TZ_GUARD_DONE;
}

TzGuardResult TzReplaceIfUnchanged(const WCHAR* pszNew, const WCHAR* pszTarget, const TzFileInfo& expected)
{
    if (Injected(TZ_FAULT_EXCHANGE))
        return TZ_GUARD_FAILED;
    const std::string fresh = TzToUtf8(pszNew);
    const std::string target = TzToUtf8(pszTarget);
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT)
            return TZ_GUARD_CHANGED;
        return LacksFlag(errno) ? ReplaceByMoves(fresh, target, expected) : TZ_GUARD_FAILED;
    }
    // What came out is under the new file's name now.
    if (!IsExpected(fresh, expected)) {
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return TZ_GUARD_FAILED;
        return TZ_GUARD_CHANGED;
    }
    SyncFolderOf(target);
    ::unlink(fresh.c_str());
    return TZ_GUARD_DONE;
}

namespace {

enum HolderCheck { HOLDERS_NONE, HOLDERS_SOME, HOLDERS_UNKNOWN };

// Looks through every process's open files that this process may see
// (another user's only with the privilege to) for the file.
HolderCheck HoldersInProc(const struct stat& file)
{
    DIR* pProc = ::opendir("/proc");
    if (!pProc)
        return HOLDERS_UNKNOWN;
    bool bSeenOwn = false;
    HolderCheck nResult = HOLDERS_NONE;
    while (const dirent* pEntry = ::readdir(pProc)) {
        if (pEntry->d_name[0] < '0' || pEntry->d_name[0] > '9')
            continue;
        const std::string fds = std::string("/proc/") + pEntry->d_name + "/fd";
        DIR* pFds = ::opendir(fds.c_str());
        if (!pFds)
            continue;
        if (std::strtol(pEntry->d_name, nullptr, 10) == (long)::getpid())
            bSeenOwn = true;
        while (const dirent* pFd = ::readdir(pFds)) {
            struct stat st;
            if (pFd->d_name[0] != '.' && ::fstatat(::dirfd(pFds), pFd->d_name, &st, 0) == 0 &&
                st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
                nResult = HOLDERS_SOME;
                break;
            }
        }
        ::closedir(pFds);
        if (nResult == HOLDERS_SOME)
            break;
    }
    ::closedir(pProc);
    // A /proc that does not show this process's own files shows nothing.
    return nResult == HOLDERS_NONE && !bSeenOwn ? HOLDERS_UNKNOWN : nResult;
}

// A lease breaks with a signal to its holder (SIGIO, which ends a process
// that does not handle it), and in a library the process is the host's:
// one is taken only when the process ignores SIGIO.
bool MayTakeLease()
{
    struct sigaction action;
    return ::sigaction(SIGIO, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// Deletes the file under aside unless another open file holds it: a write
// lease is granted only when no other open file description exists, ours
// included; /proc is looked through where none can be had.
TzGuardResult DeleteUnlessHeld(const std::string& aside, const struct stat& file)
{
    if (MayTakeLease()) {
        const int fd = ::open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
            if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
                const bool bGone = ::unlink(aside.c_str()) == 0;
                const int nError = errno;
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
                ::close(fd);
                errno = nError;
                return bGone ? TZ_GUARD_DONE : TZ_GUARD_FAILED;
            }
            const int nError = errno;
            ::close(fd);
            if (nError == EAGAIN || nError == EBUSY)
                return TZ_GUARD_IN_USE;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    switch (HoldersInProc(file)) {
    case HOLDERS_NONE:
        return ::unlink(aside.c_str()) == 0 ? TZ_GUARD_DONE : TZ_GUARD_FAILED;
    case HOLDERS_SOME:
        return TZ_GUARD_IN_USE;
    case HOLDERS_UNKNOWN:
        break;
    }
    return TZ_GUARD_IN_USE;
}

} // namespace

TzGuardResult TzDeleteIfUnused(const WCHAR* pszPath, const WCHAR* pszAside, const WCHAR* pszKept,
                               const TzFileInfo& expected)
{
    if (Injected(TZ_FAULT_DELETE))
        return TZ_GUARD_FAILED;
    const std::string path = TzToUtf8(pszPath);
    const std::string aside = TzToUtf8(pszAside);
    // A file seen to change is never moved: its writer may be about to
    // open it by name again.
    if (!IsExpected(path, expected))
        return TZ_GUARD_CHANGED;
    if (!MoveNoReplace(path, aside))
        return errno == ENOENT ? TZ_GUARD_CHANGED : TZ_GUARD_FAILED;
    struct stat st;
    TzFileInfo now;
    TzGuardResult nResult = TZ_GUARD_CHANGED;
    if (::lstat(aside.c_str(), &st) == 0) {
        TzFileInfoFromStat(st, &now);
        if (TzSameFileState(now, expected))
            nResult = DeleteUnlessHeld(aside, st);
    }
    if (nResult == TZ_GUARD_DONE)
        return TZ_GUARD_DONE;
    const int nError = errno;
    if (Injected(TZ_FAULT_RENAME))
        return TZ_GUARD_FAILED;
    if (MoveNoReplace(aside, path)) {
        errno = nError;
        return nResult;
    }
    if (errno == EEXIST && MoveNoReplace(aside, TzToUtf8(pszKept)))
        return TZ_GUARD_MOVED;
    // Under the hidden name still; the jobs' cleanup moves it back.
    return TZ_GUARD_FAILED;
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
