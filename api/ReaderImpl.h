// The state of a Reader, which a Writer reads for the source's attributes.
#pragma once

#include "api/ApiSupport.h"

#include <tarnzip/stream.h>

#include "codec/CompressedFile.h"
#include "codec/ContainerCheck.h"
#include "codec/StreamChannel.h"
#include "transcode/TranscodeSource.h"

#include <exception>
#include <memory>
#include <vector>

namespace tarnzip {

constexpr int READER_NOT_ENDED = -1;

class Reader::Impl {
public:
    explicit Impl(const Options& options) : m_options(options) {}

    void OpenPath(const std::filesystem::path& file);
    void OpenStream(ReadFn read, std::string name);
    std::size_t Read(void* pBuffer, std::size_t nSize);
    CheckResult Finish();
    void AsIs();
    // Throws ErrorKind::invalid_argument unless the Reader is still to be
    // read; what for names the call.
    void RequireUnread(const char* pszFor) const;
    // Up to nSize bytes of a plain stream (or one taken as it stands).
    UINT ReadStream(void* pBuffer, UINT nSize);

    // The check's verdict once the data has ended: the header's, else the end's.
    void Judge();
    [[noreturn]] void ThrowRead(long lOsError);
    static UINT StreamProc(void* pContext, void* pBuffer, UINT nCount);

    Options m_options;
    TzString m_strPath; // a file
    std::string m_name; // as messages name the source
    ReadFn m_read;      // a stream
    std::exception_ptr m_streamError;
    CTranscodeSource m_input;             // the one set-up of every source
    CStreamChannel* m_pChannel = nullptr; // the input's stream
    CCompressedFile* m_pReader = nullptr; // the input's reader; null for a plain stream
    TranscodeResult m_source;
    Header m_header;
    CContainerCheck m_check;
    ContainerVerdict m_nBegun = CONTAINER_WHOLE;
    std::uint64_t m_nDone = 0;
    std::uint64_t m_nTotal = 0;
    int m_nEnded = READER_NOT_ENDED;
    long m_lOsError = 0;
    bool m_bJudged = false;
    bool m_bUnusable = false; // a container whose header names no size: reads fail
    bool m_bAsIs = false;     // the source's bytes as they stand, not its data
    bool m_bUsed = false;     // handed to a file function
    // A stream taken as it stands: its header's bytes, read again first.
    std::vector<BYTE> m_replay;
    std::size_t m_nReplayed = 0;
};

} // namespace tarnzip
