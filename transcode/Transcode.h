// TranscodeFileEx: one file into another, through the codec its magic names
// and the codec of the wanted type. Nothing is shown: a failure comes back
// as a value with its fixed text (TranscodeMessage).
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>

enum TranscodeFailure {
    TRANSCODE_OK = 0,
    TRANSCODE_NO_READER,  // "Could not create File class!"
    TRANSCODE_OPEN_SOURCE, // "Couldn't open file!"
    TRANSCODE_NO_MEMORY,  // "Couldn't create!" (no block, no writer, or too large)
    TRANSCODE_OPEN_TARGET, // "Couldn't open!"
    TRANSCODE_READ,       // "Couldn't read file!" (short or failing source)
    TRANSCODE_WRITE,      // "Couldn't write file!" (failing destination)
    TRANSCODE_STOPPED,    // the job was asked to stop (transcode/JobStop.h); no message
};

struct TranscodeResult {
    TranscodeFailure nFailure = TRANSCODE_OK;
    long lOsError = 0;       // the system's error number, 0 when none applies
    TzString strPath;        // the file the failure concerns
    int nSourceType = -1;    // the source's compression type
    uint64_t nSourceBytes = 0; // size of the source file
    uint64_t nDataBytes = 0;   // uncompressed bytes transferred
    uint64_t nTargetBytes = 0; // size of the destination written
};

// The user's text for a failure.
const WCHAR* TranscodeMessage(TranscodeFailure nFailure);

// Transcodes without showing anything; the result tells what happened. The
// destination appears whole or not at all: it is written under a temporary
// name beside it and moved into place once complete. The source is never
// changed, so a file may be transcoded onto itself.
BOOL TranscodeFileEx(const WCHAR* pszSource, const WCHAR* pszTarget, int nType, TranscodeResult* pResult);

// The name under which a destination is written until it is complete.
TzString TranscodeTempPath(const WCHAR* pszTarget);
