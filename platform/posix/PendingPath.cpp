/*
 * Keeps a path as UTF-8 bytes in a fixed buffer, so that removing the file later needs no
 * conversion or allocation.
 */
#include "platform/PendingPath.h"

#include "platform/Text.h"

#include <cstring>
#include <unistd.h>

bool TzMakePendingPath(const WCHAR* pszPath, TzPendingPath* pPath)
{
    const std::string path = TzToUtf8(pszPath);
    // A path of exactly the buffer's size fails too: the terminating zero needs a byte.
    if (path.empty() || path.size() >= sizeof pPath->sz)
        return false;
    std::memcpy(pPath->sz, path.c_str(), path.size() + 1);
    return true;
}

void TzRemovePendingPath(const TzPendingPath& path)
{
    ::unlink(path.sz);
}

void TzWriteStderrRaw(const char* p, size_t n)
{
    ssize_t nWritten = ::write(2, p, n);
    (void)nWritten;
}
