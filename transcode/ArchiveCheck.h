// CheckArchiveData: a compressed file held in memory, tested through to the
// end of its data without writing anything.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

enum ArchiveFault {
    ARCHIVE_OK = 0,
    ARCHIVE_NOT_CONTAINER, // no known magic: not a compressed file at all
    ARCHIVE_HEADER,        // the header is cut short, or was never completed
    ARCHIVE_PAYLOAD_SIZE,  // the header names another payload size than the file holds
    ARCHIVE_CUT,           // the stream needs bits from beyond the end of the file
    ARCHIVE_SHORT,         // the stream ends before the data size the header names
    ARCHIVE_NO_MEMORY,
};

struct ArchiveCheckResult {
    ArchiveFault nFault = ARCHIVE_OK;
    int nType = -1;            // the compression type its magic names
    uint64_t nDataBytes = 0;   // the data size its header names
    uint64_t nPayloadBytes = 0; // the payload size its header names
    uint64_t nExpanded = 0;    // bytes of data the stream yielded
};

// Receives the expanded data in order, block by block. FALSE stops the test
// (the result then tells how far it got).
typedef bool (*ARCHIVE_DATA_PROC)(const BYTE* pData, size_t nCount, void* pContext);

// Expands the container of nSize bytes at pData to the data size its header
// names and checks that the payload yields exactly that, within the bytes
// the file holds. TRUE when it is whole; pfnData (may be null) sees the
// data as it comes.
BOOL CheckArchiveData(const BYTE* pData, size_t nSize, ARCHIVE_DATA_PROC pfnData, void* pContext,
                      ArchiveCheckResult* pResult);
