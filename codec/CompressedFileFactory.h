// The front of the codec family: which type a file is, and which object
// reads or writes it.
#pragma once

#include "codec/CompressedFile.h"

// The type named by the first 8 bytes of the file, or COMPRESS_NONE when it
// has no known magic, is shorter than 8 bytes or cannot be opened.
int DetectCompressionType(const WCHAR* pszPath);

// A new, unopened codec object owned by the caller, or null when memory runs
// out. With a non-empty path the file's magic decides the class and nType is
// ignored. A non-null callback becomes ProgressProc.
CCompressedFile* CreateCompressedFile(const WCHAR* pszPath, COMPRESS_PROGRESS_PROC pfnProgress, int nType);
