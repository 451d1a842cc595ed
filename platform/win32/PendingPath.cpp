#include "platform/PendingPath.h"

#include "platform/Text.h"

bool TzMakePendingPath(const WCHAR* pszPath, TzPendingPath* pPath)
{
    return TzStrLen(pszPath) > 0 && TzStrCopy(pPath->sz, sizeof pPath->sz / sizeof pPath->sz[0], pszPath);
}

void TzRemovePendingPath(const TzPendingPath& path)
{
    DeleteFileW(path.sz);
}

void TzWriteStderrRaw(const char* p, size_t n)
{
    DWORD dwWritten;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), p, (DWORD)n, &dwWritten, nullptr);
}
