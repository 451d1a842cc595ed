// CTranscodeTarget: where a transcoding's data goes, whatever it is,
// written by the codec of the wanted type: a file, which appears whole or
// not at all (CTranscodeDestination), a caller's stream, or memory. A
// container for a stream waits in a spool file, written once, because its
// header holds both sizes before the payload; plain data goes straight on.
#pragma once

#include "codec/CompressedFile.h"
#include "platform/SpoolFile.h"
#include "transcode/TranscodeDestination.h"
#include "transcode/TranscodeResult.h"

#include <memory>
#include <vector>

// Takes all nCount bytes; raises CFileException on a failure.
typedef void (*STREAM_WRITE_PROC)(void* pContext, const void* pData, UINT nCount);

class CTranscodeTarget {
public:
    CTranscodeTarget() = default;
    CTranscodeTarget(const CTranscodeTarget&) = delete;
    CTranscodeTarget& operator=(const CTranscodeTarget&) = delete;
    ~CTranscodeTarget();

    // Each returns TRANSCODE_OK, or the failure with the system's error in
    // *plOsError; a stream's spool failure concerns the spool's folder
    // (*pstrPath, else the target's name is meant).
    TranscodeFailure CreatePath(const WCHAR* pszTarget, int nType, long* plOsError);
    TranscodeFailure CreateStream(STREAM_WRITE_PROC pfnWrite, void* pContext, int nType, long* plOsError,
                                  TzString* pstrPath);
    TranscodeFailure CreateMemory(std::vector<BYTE>* pSink, int nType);
    // Plain data into the nCapacity bytes at pBuffer; more is a write failure.
    void CreateBuffer(BYTE* pBuffer, size_t nCapacity);

    // Room for nCount bytes in the destination itself (plain data in
    // memory), so that they are read straight there; null otherwise.
    BYTE* Room(UINT nCount);
    // The nCount bytes at pData (at the room given, or from elsewhere).
    // Raises CFileException (or std::bad_alloc) on a failure.
    void Write(const BYTE* pData, UINT nCount);
    // Completes the destination: a file gets the attributes of *pFrom (when
    // not null) and is moved into place as nReplace says; a stream gets the
    // spool. m_nBytes is the destination's length.
    TranscodeFailure Finish(const TzFileInfo* pFrom, TranscodeReplace nReplace, long* plOsError, TzString* pstrPath);
    // Nothing is left behind.
    void Abandon();

    // The codec object writing a file, for the parallel expansion's runs.
    CCompressedFile* FileWriter() const { return m_bFile ? m_pWriter.get() : nullptr; }
    int Type() const { return m_nType; }

    uint64_t m_nBytes = 0;

private:
    CTranscodeDestination m_destination; // before the writer: its handle closes first
    CSpoolFile m_spool;
    std::unique_ptr<CCompressedFile> m_pWriter;
    bool m_bFile = false;
    int m_nType = -1;
    STREAM_WRITE_PROC m_pfnWrite = nullptr;
    void* m_pContext = nullptr;
    std::vector<BYTE>* m_pSink = nullptr;   // plain data into memory
    std::vector<BYTE>* m_pMemory = nullptr; // a container into memory
    BYTE* m_pBuffer = nullptr;
    size_t m_nCapacity = 0;
};
