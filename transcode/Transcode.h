// TranscodeFileEx: one file into another, through the codec its magic names
// and the codec of the wanted type. Nothing is shown: a failure comes back
// as a value with its fixed text (TranscodeMessage).
#pragma once

#include "transcode/TranscodeResult.h"
#include "transcode/TranscodeTempName.h"
#include "platform/Text.h"
#include "platform/Types.h"

class CTranscodeControl;
class CTranscodeSource;
class CTranscodeTarget;

// A plain stream that goes on past the format's 32-bit sizes.
constexpr int TRANSCODE_COPY_TOO_LARGE = 0x100;

// The user's text for a failure.
const WCHAR* TranscodeMessage(TranscodeFailure nFailure);

// Transcodes without showing anything; the result tells what happened. The
// destination appears whole or not at all: it is written under a temporary
// name of its own beside it (created exclusively, never through a link,
// readable by its owner only), given the source's permissions, owner and
// times, flushed, and moved into place. A destination that is there already
// must be a regular file (or a link, which is replaced, never followed);
// anything else is refused (TRANSCODE_OPEN_TARGET, TZ_ERROR_NOT_A_FILE).
// The source is never changed, so a file may be transcoded onto itself. An
// LZW source expanded to a plain destination may use up to nThreads threads
// (the same bytes and the same failures); the plug-in's jobs keep to one.
// With TRANSCODE_NO_REPLACE a file under the destination's name, even one
// that appeared a moment before the move, stays: TRANSCODE_TARGET_EXISTS,
// and the temporary file is removed. pControl (null: the process's) is
// asked to stop between blocks and told the progress.
BOOL TranscodeFileEx(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult* pResult,
                     UINT nThreads = 1, TranscodeReplace nReplace = TRANSCODE_REPLACE,
                     CTranscodeControl* pControl = nullptr);

// As TranscodeFileEx, from source, open already on the file pszSource
// (OpenPath, and TakeAsIs if so chosen) and not read from: the file is not
// opened again. result holds what the opening told (the source's type,
// length and state).
BOOL TranscodeFileFrom(CTranscodeSource& source, const WCHAR* pszSource, const WCHAR* pszTarget, int nType,
                       TranscodeResult& result, UINT nThreads = 1, TranscodeReplace nReplace = TRANSCODE_REPLACE,
                       CTranscodeControl* pControl = nullptr);

// How TranscodeRun goes about it.
struct TranscodeRunOptions {
    UINT nThreads = 1; // an LZW source into a plain file: threads at once
    TranscodeReplace nReplace = TRANSCODE_REPLACE;
    CTranscodeControl* pControl = nullptr; // null: the process's
    const WCHAR* pszSource = nullptr;      // the names failures concern (null: a stream or memory)
    const WCHAR* pszTarget = nullptr;
};

// The one transcoding of every kind of source and target (TranscodeSource.h,
// TranscodeTarget.h): the data moved by the one loop (or, for an LZW source
// into a plain file on several threads, in runs), the source checked on the
// same pass where it is a file, then closed, and the target completed. On a
// failure the target leaves nothing behind.
BOOL TranscodeRun(CTranscodeSource& source, CTranscodeTarget& target, const TranscodeRunOptions& options,
                  TranscodeResult& result);

// How an existing compressed file compares with the plain file that would
// replace it.
enum TranscodeArchiveVerdict {
    TRANSCODE_ARCHIVE_UNUSABLE, // not a whole container (no header, cut, bytes after it, a stream that
                                // ends before or after its header's size), or unreadable
    TRANSCODE_ARCHIVE_LESS,     // whole, and the plain file begins with all of its data and holds more
    TRANSCODE_ARCHIVE_OTHER,    // whole, and holds bytes the plain file does not begin with
    TRANSCODE_ARCHIVE_SAME,     // expands to the plain file's bytes
    TRANSCODE_ARCHIVE_MORE,     // whole, and begins with all of the plain file's bytes and holds more
    TRANSCODE_ARCHIVE_NONE,     // nothing under the archive's name
    TRANSCODE_ARCHIVE_NOT_FILE, // a link, folder, device or pipe under the name: neither read nor judged
    TRANSCODE_ARCHIVE_NO_PLAIN, // the plain file cannot be opened: nothing compared
    TRANSCODE_ARCHIVE_CHANGED,  // replaced, written to or cut while it was compared (or after: the job
                                // checks it once more as it replaces it)
};
// Tests the archive through to its end and compares its data with the plain
// file's as far as both reach, each read once in blocks. *pArchive: the
// archive as it was compared (LESS, OTHER, SAME, MORE).
TranscodeArchiveVerdict TranscodeCompareArchive(const WCHAR* pszArchive, const WCHAR* pszPlain,
                                                TzFileInfo* pArchive = nullptr);
