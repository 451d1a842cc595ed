// CContainerCheck: whether a container is whole, by reading its stream
// through to the end code without writing anything. The format holds no
// checksum: a whole container is one whose structure holds together (the
// payload ends where the header says, the end code follows the last byte of
// data at the place the payload size gives, and the data has the size the
// header declares), not one whose content is proven.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>

class CCompressedFile;

enum ContainerVerdict {
    CONTAINER_WHOLE,
    CONTAINER_NOT_CONTAINER,     // no known magic: a plain file
    CONTAINER_UNREADABLE,        // cannot be opened or read: m_lOsError
    CONTAINER_HEADER_CUT,        // the file ends inside the 16-byte header
    CONTAINER_HEADER_EMPTY,      // both sizes 0: its writer never finished it
    CONTAINER_PAYLOAD_SHORT,     // the file ends m_nDetail bytes before the payload's end
    CONTAINER_PAYLOAD_LONG,      // m_nDetail bytes follow the declared payload
    CONTAINER_DATA_SHORT,        // the stream ends after m_nDataBytes of the declared data
    CONTAINER_DATA_PAST_PAYLOAD, // the data needs bits beyond the payload
    CONTAINER_DATA_LONG,         // no end code after the declared data: the stream goes on
    CONTAINER_END_MISPLACED,     // the end code ends in payload byte m_nDetail, not at the declared end
    CONTAINER_NO_MEMORY,         // the check found no memory for its reader
};

// Hears how far a check has come: nDone of nTotal bytes of data.
typedef void (*CONTAINER_PROGRESS_PROC)(uint64_t nDone, uint64_t nTotal, void* pContext);
// Sees the expanded data in order, a block at a time, as the check reads it
// (so that a caller who needs the data reads the file only once). When
// m_nDeclaredData is set and before the end code is looked at: a container
// can be damaged after all of its data was handed on.
typedef void (*CONTAINER_DATA_PROC)(const BYTE* pData, UINT nCount, void* pContext);

class CContainerCheck {
public:
    // Checks the file; the members tell the result. pContext goes to both
    // procedures, either of which may be null.
    ContainerVerdict Run(const WCHAR* pszPath, CONTAINER_PROGRESS_PROC pfnProgress = nullptr, void* pContext = nullptr,
                         CONTAINER_DATA_PROC pfnData = nullptr);

    // The same verdict for a caller that expanded the container itself:
    // reader, open on a file nFileBytes long, has handed on all the data
    // its header declares and nothing more. Looks at where the stream ends
    // and whether anything follows the payload, without a second pass.
    ContainerVerdict Finish(CCompressedFile& reader, uint64_t nFileBytes);

    // The same check in stages, for a caller that reads the data itself.
    // Begin takes reader open on a container (its type found) of nFileBytes
    // (CONTAINER_LENGTH_UNKNOWN for a stream): CONTAINER_WHOLE when the data
    // is to be read. End takes how the read of the declared data ended
    // (COMPRESS_COPY_*, m_nDataBytes set), looks for the end code through
    // reader's own channel, and gives the verdict. For a stream, SourceEnded
    // then takes its whole length: a payload of another length outranks
    // what End found, as Run finds it first.
    ContainerVerdict Begin(CCompressedFile& reader, uint64_t nFileBytes);
    ContainerVerdict End(CCompressedFile& reader, int nCopied, long lOsError);
    ContainerVerdict SourceEnded(uint64_t nFileBytes);
    static constexpr uint64_t CONTAINER_LENGTH_UNKNOWN = UINT64_MAX;
    // The cheap check: the first nGot (at most 16) bytes of a file of
    // nFileBytes against its size, without reading further. CONTAINER_WHOLE
    // here says only that the header and the size agree; a file too short
    // for a magic is cut when what it holds begins one.
    ContainerVerdict CheckHeader(const BYTE* pHeader, UINT nGot, uint64_t nFileBytes);
    // The cheap check of the file at pszPath (CONTAINER_UNREADABLE when it
    // cannot be read).
    ContainerVerdict RunHeader(const WCHAR* pszPath);

    ContainerVerdict m_nVerdict = CONTAINER_UNREADABLE;
    int m_nType = -1;                // the compression type of the magic
    uint64_t m_nFileBytes = 0;       // size of the file
    uint64_t m_nDeclaredData = 0;    // the header's uncompressed size
    uint64_t m_nDeclaredPayload = 0; // the header's payload size
    uint64_t m_nDataBytes = 0;       // data bytes the stream delivered
    uint64_t m_nDetail = 0;          // see the verdicts
    long m_lOsError = 0;

private:
    ContainerVerdict Check(const WCHAR* pszPath, CONTAINER_PROGRESS_PROC pfnProgress, void* pContext,
                           CONTAINER_DATA_PROC pfnData);
    ContainerVerdict CheckSizes();
    ContainerVerdict CheckStreamEnd(CCompressedFile& reader);
    ContainerVerdict CheckEnd(CCompressedFile& reader, int nCopied, long lOsError);
    ContainerVerdict CheckEndCode(const CCompressedFile& reader, uint64_t nBitPos, UINT nEndCode, UINT nEndBits);
    ContainerVerdict PayloadLength(uint64_t nFileBytes);
};
