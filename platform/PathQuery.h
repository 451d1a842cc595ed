// What a find-first query on one path (no wildcards) reports: whether
// something is there, and whether that is a folder.
#pragma once

#include "platform/Types.h"

// FALSE when the query finds nothing; otherwise TRUE, with *pbDirectory
// telling whether the entry found is a folder. The query is closed at once.
BOOL TzQueryPath(const WCHAR* pszPath, BOOL* pbDirectory);
