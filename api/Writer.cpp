// Writer: data taken in pieces into a container (or plain data), on a path
// through the transcoder's safe destination, or on a caller's stream.
#include "api/ReaderImpl.h"

#include <tarnzip/stream.h>

#include "codec/CompressedFileFactory.h"
#include "platform/SpoolFile.h"
#include "transcode/TranscodeDestination.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tarnzip {

class Writer::Impl {
public:
    explicit Impl(const Options& options) : m_options(options) {}

    void Create(int nType);
    void Write(const void* pData, std::size_t nSize);
    FileStats Finish();
    // The failure concerns pszPath (null: the destination).
    [[noreturn]] void Fail(TranscodeFailure nFailure, long lOsError, const WCHAR* pszPath = nullptr);
    void ToStream(const void* pData, std::size_t nSize);
    // A spool's failure names the spool's folder; a file's, the file (null).
    const WCHAR* SpoolFolder()
    {
        if (!m_strTarget.empty())
            return nullptr;
        m_strSpoolFolder = CSpoolFile::Folder();
        return m_strSpoolFolder.c_str();
    }
    TzString m_strSpoolFolder;

    Options m_options;
    TzString m_strTarget; // a file; empty for a stream
    std::string m_name;
    WriteFn m_write;
    // Declared before the writer, so that the writer's handle is closed
    // before the temporary file is removed.
    CTranscodeDestination m_destination;
    CSpoolFile m_spool;
    std::unique_ptr<CCompressedFile> m_pWriter; // null for plain data on a stream
    std::optional<TzFileInfo> m_attributes;
    std::uint64_t m_nWritten = 0;
    std::uint64_t m_nTarget = 0;
    bool m_bFinished = false;
};

void Writer::Impl::Fail(TranscodeFailure nFailure, long lOsError, const WCHAR* pszPath)
{
    m_pWriter.reset();
    m_destination.Abandon();
    detail::ThrowFileError(detail::KindOf(nFailure, lOsError), TranscodeMessage(nFailure),
                           pszPath ? TzString(pszPath) : TzFromUtf8(m_name), lOsError);
}

void Writer::Impl::ToStream(const void* pData, std::size_t nSize)
{
    try {
        m_write(pData, nSize);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(ErrorKind::write, TzToUtf8(TranscodeMessage(TRANSCODE_WRITE)) + " " + m_name + ": " + e.what(),
                    m_name);
    }
    m_nTarget += nSize;
}

void Writer::Impl::Create(int nType)
{
    if (m_strTarget.empty() && nType == COMPRESS_NONE)
        return;
    m_pWriter.reset(CreateCompressedFile(nullptr, detail::NullProgress, nType));
    if (!m_pWriter)
        Fail(TRANSCODE_NO_MEMORY, 0);
    long lOsError = 0;
    if (!m_strTarget.empty()) {
        const TranscodeFailure nFailure = m_destination.Create(m_strTarget.c_str(), *m_pWriter, &lOsError);
        if (nFailure != TRANSCODE_OK)
            Fail(nFailure, lOsError);
        return;
    }
    // The header needs both sizes before the payload: a container for a
    // stream waits in the spool, its header patched through the writer's
    // own handle.
    CFileException error;
    if (!m_spool.Create(&error) || !m_pWriter->Open(m_spool.GetPath(), CFile::modeCreate | CFile::modeWrite, &error))
        Fail(TRANSCODE_OPEN_TARGET, error.m_lOsError, SpoolFolder());
}

void Writer::Impl::Write(const void* pData, std::size_t nSize)
{
    if (m_bFinished)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't write " + m_name + ": the writer is finished");
    if (m_options.stop.stop_requested()) {
        m_pWriter.reset();
        m_destination.Abandon();
        detail::ThrowStopped();
    }
    if (nSize > detail::API_MAX_DATA_SIZE - m_nWritten)
        detail::Throw(ErrorKind::no_memory,
                      "Couldn't write " + m_name + ": data of 4 GiB or more does not fit a container");
    if (!m_pWriter) {
        ToStream(pData, nSize);
    } else {
        try {
            // Codecs give the same payload for any split of the data.
            m_pWriter->WriteData(static_cast<const BYTE*>(pData), (UINT)nSize);
        } catch (const CFileException& e) {
            Fail(TRANSCODE_WRITE, e.m_lOsError, SpoolFolder());
        }
    }
    m_nWritten += nSize;
    if (m_options.progress && nSize)
        m_options.progress(m_nWritten, 0);
}

FileStats Writer::Impl::Finish()
{
    if (m_bFinished)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't write " + m_name + ": the writer is finished");
    if (m_options.stop.stop_requested()) {
        m_pWriter.reset();
        m_destination.Abandon();
        detail::ThrowStopped();
    }
    FileStats stats;
    stats.data_size = m_nWritten;
    if (m_pWriter) {
        try {
            m_pWriter->Close();
        } catch (const CFileException& e) {
            Fail(TRANSCODE_WRITE, e.m_lOsError, SpoolFolder());
        }
        m_pWriter.reset();
    }
    if (!m_strTarget.empty()) {
        long lOsError = 0;
        const TranscodeFailure nFailure = m_destination.Place(m_attributes ? &*m_attributes : nullptr,
                                                              m_options.replace, &lOsError);
        if (nFailure != TRANSCODE_OK)
            Fail(nFailure, lOsError);
        m_nTarget = m_destination.m_nBytes;
    } else if (m_spool.GetPath()[0]) {
        CFile spool;
        CFileException error;
        if (!spool.Open(m_spool.GetPath(), CFile::modeRead, &error))
            Fail(TRANSCODE_WRITE, error.m_lOsError);
        std::vector<BYTE> block(detail::API_BLOCK_SIZE);
        for (;;) {
            UINT nGot;
            try {
                nGot = spool.Read(block.data(), (UINT)block.size());
            } catch (const CFileException& e) {
                Fail(TRANSCODE_WRITE, e.m_lOsError);
            }
            if (nGot == 0)
                break;
            ToStream(block.data(), nGot);
        }
    }
    m_bFinished = true;
    stats.target_size = m_nTarget;
    return stats;
}

Writer::Writer(const std::filesystem::path& file, Codec codec, const Options& options)
    : m_impl(std::make_unique<Impl>(options))
{
    const int nType = detail::RequireCodec(codec);
    m_impl->m_strTarget = detail::WidePath(file);
    m_impl->m_name = TzToUtf8(m_impl->m_strTarget);
    if (m_impl->m_strTarget.empty())
        detail::Throw(ErrorKind::invalid_argument, "Couldn't write: no file named");
    m_impl->Create(nType);
}

Writer::Writer(WriteFn write, Codec codec, const Options& options) : m_impl(std::make_unique<Impl>(options))
{
    const int nType = detail::RequireCodec(codec);
    if (!write)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't write: no write function");
    m_impl->m_write = std::move(write);
    m_impl->m_name = "(stream)";
    m_impl->Create(nType);
}

Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

void Writer::write(const void* data, std::size_t size)
{
    m_impl->Write(data, size);
}

void Writer::copy_attributes(const Reader& source)
{
    if (!source.m_impl->m_strPath.empty())
        m_impl->m_attributes = source.m_impl->m_source.sourceInfo;
}

FileStats Writer::finish()
{
    return m_impl->Finish();
}

std::uint64_t Writer::data_written() const noexcept
{
    return m_impl->m_nWritten;
}

} // namespace tarnzip
