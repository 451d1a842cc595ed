// What a transcoding did: how it failed, if it did, and what it moved.
#pragma once

#include "codec/ContainerCheck.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>

enum TranscodeFailure {
    TRANSCODE_OK = 0,
    TRANSCODE_NO_READER,     // "Could not create File class!"
    TRANSCODE_OPEN_SOURCE,   // "Couldn't open file!"
    TRANSCODE_NO_MEMORY,     // "Couldn't create!" (no block, no writer, or too large)
    TRANSCODE_OPEN_TARGET,   // "Couldn't open!"
    TRANSCODE_READ,          // "Couldn't read file!" (short or failing source)
    TRANSCODE_WRITE,         // "Couldn't write file!" (failing destination)
    TRANSCODE_STOPPED,       // the job was asked to stop (transcode/JobStop.h); no message
    TRANSCODE_TARGET_EXISTS, // "exists; not replaced" (TRANSCODE_NO_REPLACE only)
};

// What the move into place does with a file under the destination's name.
enum TranscodeReplace {
    TRANSCODE_REPLACE,    // replaces it (a regular file or a link)
    TRANSCODE_NO_REPLACE, // leaves it, whenever it came: the move itself decides
};

struct TranscodeResult {
    TranscodeFailure nFailure = TRANSCODE_OK;
    long lOsError = 0;         // the system's error number, 0 when none applies
    TzString strPath;          // the file the failure concerns
    int nSourceType = -1;      // the source's compression type
    uint64_t nSourceBytes = 0; // size of the source file
    uint64_t nDataBytes = 0;   // uncompressed bytes transferred
    uint64_t nTargetBytes = 0; // size of the destination written
    TzFileInfo sourceInfo;     // the source as it was opened, before anything was read
    // A container source, read on one thread, is checked as tarnzip test
    // checks it, on the same pass: where its stream ends, whether anything
    // trails. bSourceChecked FALSE: a plain source, or one expanded in runs.
    bool bSourceChecked = false;
    CContainerCheck sourceCheck;
    bool bSourceInRuns = false; // expanded in runs on several threads
    // The file read is no longer as it was opened, by its own handle's
    // look at the end: written to or cut while it was read.
    bool bSourceChanged = false;
    int nCopied = 0; // how the copy ended (COMPRESS_COPY_*, or TRANSCODE_COPY_TOO_LARGE)
};
