#include "platform/PendingPath.h"

#include "platform/Text.h"

bool TzMakePendingPath(const WCHAR* pszPath, TzPendingPath* pPath)
{
    return TzStrLen(pszPath) > 0 && TzStrCopy(pPath->sz, sizeof pPath->sz / sizeof pPath->sz[0], pszPath);
}

void TzRemovePendingPath(const TzPendingPath& path)
{
    // The file is still open on the thread that writes it: it was opened to
    // share deletion, so the name goes now and the file with the last handle.
    DeleteFileW(path.sz);
}

void TzWriteStderrRaw(const char* p, size_t n)
{
    DWORD dwWritten;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), p, (DWORD)n, &dwWritten, nullptr);
}
