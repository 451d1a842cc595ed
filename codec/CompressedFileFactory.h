// The front of the codec family: which object reads or writes a file.
#pragma once

#include "codec/CompressedFile.h"
#include "codec/ContainerHeader.h"

// A new, unopened codec object owned by the caller, or null when memory runs
// out. With a non-empty path the file's magic decides the class and nType is
// ignored. A non-null callback becomes ProgressProc.
CCompressedFile* CreateCompressedFile(const WCHAR* pszPath, COMPRESS_PROGRESS_PROC pfnProgress, int nType);
