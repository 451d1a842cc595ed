// CTranscodeSource: where a transcoding's data comes from, whatever it is,
// read through the codec its magic names: a file, opened once (the one
// handle tells its kind, length and magic, and is read), a caller's stream
// (read once, in order, never spooled), or memory. Bytes taken as they are
// (OpenBytes) have no reader: they go to the target as they stand.
#pragma once

#include "codec/CompressedFile.h"
#include "codec/HandleChannel.h"
#include "codec/StreamChannel.h"
#include "transcode/TranscodeResult.h"

#include <memory>

class CTranscodeSource {
public:
    CTranscodeSource();
    ~CTranscodeSource();
    CTranscodeSource(const CTranscodeSource&) = delete;
    CTranscodeSource& operator=(const CTranscodeSource&) = delete;

    // Each sets result.nSourceType, nSourceBytes (a stream's: 0) and, for a
    // file, sourceInfo; FALSE with the failure in result. A container whose
    // header names no size fails (TRANSCODE_READ) with its reader kept, so
    // that a check can say why (HeaderUnusable).
    BOOL OpenPath(const WCHAR* pszPath, TranscodeResult& result);
    BOOL OpenStream(STREAM_READ_PROC pfnRead, void* pContext, TranscodeResult& result);
    BOOL OpenMemory(const BYTE* pData, size_t nSize, TranscodeResult& result);
    void OpenBytes(const BYTE* pData, size_t nSize, TranscodeResult& result);
    // An open file, not read from yet, read from here on as plain data: a
    // container's own bytes, header and all, not its content. result as
    // for OpenPath, the type now COMPRESS_NONE.
    BOOL TakeAsIs(const WCHAR* pszPath, TranscodeResult& result);

    bool HasReader() const { return m_pReader != nullptr; }
    CCompressedFile& Reader() const { return *m_pReader; }
    // The data to move: the header's size, or all of plain data.
    UINT DataSize() const;
    bool IsFile() const { return m_file.IsOpen(); }
    // A stream read once: its length is known at its end (a plain stream's
    // data ends with it).
    CStreamChannel* Stream() const { return m_pStream.get(); }
    bool IsPlainStream() const { return m_pStream && m_pReader && !IsCompressedType(m_pReader->m_nCompressionType); }
    bool HeaderUnusable() const { return m_bHeaderUnusable; }
    // A stream's first bytes, as they were peeked for its magic (at most
    // COMPRESS_HEADER_SIZE): those a reader of its bytes as they stand
    // gets again.
    const BYTE* StreamHead(UINT* pnHead) const
    {
        *pnHead = m_nHead;
        return m_head;
    }
    const BYTE* Bytes() const { return m_pBytes; }
    // The file as it is now, through the handle that read it.
    BOOL GetInfoNow(TzFileInfo* pInfo) const { return IsFile() && m_file.GetInfo(pInfo); }
    // The reader and the file are closed; what was wanted has been read.
    void Close();

private:
    // The reader of nType over pChannel, or over the nSize bytes at pData.
    BOOL OpenReader(int nType, const WCHAR* pszPath, TranscodeResult& result, CRawChannel* pChannel, const BYTE* pData,
                    size_t nSize);
    // Whether the data of a source of nSourceBytes can be moved.
    BOOL Usable(uint64_t nSourceBytes, const WCHAR* pszPath, TranscodeResult& result);

    CFile m_file;
    CHandleChannel m_handle;
    std::unique_ptr<CStreamChannel> m_pStream;
    std::unique_ptr<CCompressedFile> m_pReader;
    const BYTE* m_pBytes = nullptr;
    size_t m_nBytes = 0;
    bool m_bHeaderUnusable = false;
    BYTE m_head[COMPRESS_HEADER_SIZE] = {};
    UINT m_nHead = 0;
};
