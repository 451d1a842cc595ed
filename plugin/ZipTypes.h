// Job operations, modes, status values and start results of the plug-in.
#pragma once

#include <cstddef>

constexpr int ZIP_OP_COMPRESS = 1;
constexpr int ZIP_OP_DECOMPRESS = 2;
constexpr int ZIP_MODE_BATCH = 2;

constexpr int ZIP_STATUS_IDLE = 0;
constexpr int ZIP_STATUS_RUNNING = 1;
constexpr int ZIP_STATUS_DONE = 2;
constexpr int ZIP_STATUS_STOPPED = 3;

// ZIP_START_NO_THREAD and ZIP_START_BAD_TEXT are one value to the host: no
// job was started, the status and the job record are as they were.
constexpr int ZIP_START_OK = 0;
constexpr int ZIP_START_BUSY = 1;
constexpr int ZIP_START_NO_THREAD = 2; // no thread could be created
constexpr int ZIP_START_BAD_TEXT = 2;  // a text does not fit its field, or one the job reads is null

// Capacities of the job record's text fields, terminator included.
constexpr size_t ZIP_PATH_CHARS = 512;
constexpr size_t ZIP_DATE_CHARS = 64;
