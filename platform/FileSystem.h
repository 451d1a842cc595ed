// Whole-file operations the jobs need besides CFile.
#pragma once

#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Types.h"

// Deletes a file. FALSE on failure; TzLastOsError() tells why.
BOOL TzDeleteFile(const WCHAR* pszPath);
// Moves pszFrom to pszTo in one step, replacing pszTo when it exists.
// Both are in the same folder, so the move is atomic on both platforms.
BOOL TzReplaceFile(const WCHAR* pszFrom, const WCHAR* pszTo);
// Moves pszFrom to pszTo in one step only if nothing is under pszTo: the
// move itself decides, so a file that appears there a moment before is never
// replaced (FALSE, and TzIsExistsError(TzLastOsError())). Where the file
// system cannot move without replacing, the file is linked under the new name
// and its old name removed; where it cannot link either, nothing moves
// (FALSE) rather than risk a replace. Same folder, durable as TzReplaceFile.
BOOL TzRenameNoReplace(const WCHAR* pszFrom, const WCHAR* pszTo);
// The identity, kind, size and times of what the path names; with
// bFollowLink FALSE a link is described itself (TZ_FILE_LINK). FALSE when
// nothing is there or the system cannot tell; TzLastOsError() tells why.
BOOL TzGetFileInfo(const WCHAR* pszPath, TzFileInfo* pInfo, BOOL bFollowLink);
// TRUE for the error of an exclusive creation whose name is taken.
BOOL TzIsExistsError(long lOsError);
// TRUE when something (file or folder) exists under the path.
BOOL TzPathExists(const WCHAR* pszPath);
// TRUE when the path names a folder.
BOOL TzIsDirectory(const WCHAR* pszPath);
// The last error number the platform reported on this thread.
long TzLastOsError();
