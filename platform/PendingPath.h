// The backends' part of platform/PendingFile.h: a path in the system's own
// form, made ahead, and removed from a signal handler.
#pragma once

#include "platform/Types.h"

#include <cstddef>

struct TzPendingPath {
#ifdef _WIN32
    WCHAR sz[1024];
#else
    char sz[4096]; // the file system's bytes
#endif
};

// FALSE when the path is empty or does not fit.
bool TzMakePendingPath(const WCHAR* pszPath, TzPendingPath* pPath);
// Async-signal-safe.
void TzRemovePendingPath(const TzPendingPath& path);
// Writes n bytes to standard error in one call. Async-signal-safe.
void TzWriteStderrRaw(const char* p, size_t n);
