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
// How a guarded replacement or deletion ended.
enum TzGuardResult {
    TZ_GUARD_DONE,
    TZ_GUARD_CHANGED, // the file under the name is not the one expected (or is gone): nothing was done
    TZ_GUARD_IN_USE,  // another open file holds it, or no check could tell: it stays under its name
    TZ_GUARD_MOVED,   // in use or changed, and its name was taken meanwhile: it stays under the kept name
    TZ_GUARD_FAILED,  // the system refused (TzLastOsError()); every file is under the name it had
};

// Puts pszNew in place of pszTarget if the file there is still expected
// (identity, kind, size and modification time), and removes that file. The
// check and the replacement cannot drift apart: POSIX exchanges the two
// names in one step and swaps back if what came out is not expected;
// Windows holds the old file open without sharing (nobody else may open,
// write or move it) from the check until it is deleted. On TZ_GUARD_CHANGED
// pszNew is still there under its name; on TZ_GUARD_FAILED it may hold
// either file and must not be removed.
TzGuardResult TzReplaceIfUnchanged(const WCHAR* pszNew, const WCHAR* pszTarget, const TzFileInfo& expected);
// Deletes pszPath if it is still expected and no other open file holds it,
// in this process or another. POSIX first moves it to pszAside (a name of
// the same folder nobody else uses, so that from then on nobody opens it by
// name), checks it there and deletes it, or moves it back; when its name
// was taken meanwhile it goes to pszKept (TZ_GUARD_MOVED). Windows opens it
// for deletion without sharing, which fails while any other handle is open,
// and deletes it through that handle; the two names are not used.
TzGuardResult TzDeleteIfUnused(const WCHAR* pszPath, const WCHAR* pszAside, const WCHAR* pszKept,
                               const TzFileInfo& expected);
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
