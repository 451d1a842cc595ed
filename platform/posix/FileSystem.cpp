#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BOOL TzDeleteFile(const WCHAR* pszPath)
{
    return ::unlink(TzToUtf8(pszPath).c_str()) == 0;
}

BOOL TzReplaceFile(const WCHAR* pszFrom, const WCHAR* pszTo)
{
    std::string to = TzToUtf8(pszTo);
    if (::rename(TzToUtf8(pszFrom).c_str(), to.c_str()) != 0)
        return FALSE;
    // Make the new name durable too, before a caller deletes what it replaces.
    size_t nSlash = to.rfind('/');
    std::string folder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : to.substr(0, nSlash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return TRUE;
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
