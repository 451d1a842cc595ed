// Writer: data taken in pieces into a container (or plain data), through
// the transcoder's one set-up of targets: a path, or a caller's stream.
#include "api/ReaderImpl.h"

#include <tarnzip/stream.h>

#include "transcode/TranscodeTarget.h"

#include <exception>
#include <memory>
#include <optional>

namespace tarnzip {

// Goes through one Create, then Writes, then one Finish. Fail or a stop request ends it early, and
// m_bFinished makes Continue refuse later calls. Its address is the context of StreamProc, so it
// must not move while the target is in use.
class Writer::Impl {
public:
    explicit Impl(const Options& options) : m_options(options) {}

    void Create(int nType);
    void Write(const void* pData, std::size_t nSize);
    FileStats Finish();
    // Throws unless the writer may go on: finished already, or asked to
    // stop (which leaves nothing behind).
    void Continue();
    // The failure concerns strPath (empty: the destination). A failure of
    // the caller's stream is passed on as it was raised.
    [[noreturn]] void Fail(TranscodeFailure nFailure, long lOsError, const TzString& strPath = {});
    static void StreamProc(void* pContext, const void* pData, UINT nCount);

    Options m_options;
    TzString m_strTarget; // a file; empty for a stream
    std::string m_name;
    WriteFn m_write;
    std::exception_ptr m_streamError;
    CTranscodeTarget m_target;
    // Stays empty unless copy_attributes took them from a Reader of a file; Finish then passes
    // null.
    std::optional<TzFileInfo> m_attributes;
    std::uint64_t m_nWritten = 0;
    bool m_bFinished = false;
};

void Writer::Impl::StreamProc(void* pContext, const void* pData, UINT nCount)
{
    Impl& impl = *static_cast<Impl*>(pContext);
    try {
        impl.m_write(pData, nCount);
    } catch (...) {
        // Kept here because the target's code sees only the CFileException below; Fail finds this
        // one and prefers it to any other cause.
        impl.m_streamError = std::current_exception();
        throw CFileException(CFileException::genericException, 0, nullptr);
    }
}

void Writer::Impl::Fail(TranscodeFailure nFailure, long lOsError, const TzString& strPath)
{
    // The target is abandoned before anything is thrown, and the writer is closed for good, so no
    // later call can reach a half-written target.
    m_target.Abandon();
    m_bFinished = true;
    if (m_streamError)
        detail::RethrowStreamError(m_streamError, ErrorKind::write, TRANSCODE_WRITE, m_name);
    detail::ThrowFileError(detail::KindOf(nFailure, lOsError), TranscodeMessage(nFailure),
                           strPath.empty() ? TzFromUtf8(m_name) : strPath, lOsError);
}

// An empty m_strTarget selects the caller's stream, so the path constructor has to refuse an empty
// path before calling this.
void Writer::Impl::Create(int nType)
{
    long lOsError = 0;
    TzString strPath;
    const TranscodeFailure nFailure = m_strTarget.empty()
                                          ? m_target.CreateStream(StreamProc, this, nType, &lOsError, &strPath)
                                          : m_target.CreatePath(m_strTarget.c_str(), nType, &lOsError);
    if (nFailure != TRANSCODE_OK)
        Fail(nFailure, lOsError, strPath);
}

void Writer::Impl::Continue()
{
    if (m_bFinished)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't write " + m_name + ": the writer is finished");
    if (m_options.stop.stop_requested()) {
        // The first call after a stop request reports the stop; calls after that are told the
        // writer is finished.
        m_target.Abandon();
        m_bFinished = true;
        detail::ThrowStopped();
    }
}

void Writer::Impl::Write(const void* pData, std::size_t nSize)
{
    Continue();
    // Subtracting keeps the test from overflowing, as m_nWritten never exceeds the limit. With a
    // limit of 1000 and 900 written, 100 more pass and 101 are refused. A refusal writes nothing
    // and leaves the writer open for a smaller piece.
    if (nSize > detail::API_MAX_DATA_SIZE - m_nWritten)
        detail::Throw(ErrorKind::no_memory,
                      "Couldn't write " + m_name + ": data of 4 GiB or more does not fit a container");
    try {
        // Codecs give the same payload for any split of the data.
        m_target.Write(static_cast<const BYTE*>(pData), (UINT)nSize);
    } catch (const CFileException& e) {
        // Into a spool, the spool's folder is what failed.
        Fail(TRANSCODE_WRITE, e.m_lOsError,
             m_strTarget.empty() && m_target.Type() != COMPRESS_NONE ? CSpoolFile::Folder() : TzString());
    } catch (const std::bad_alloc&) {
        Fail(TRANSCODE_NO_MEMORY, 0);
    }
    // Reached only when the target took the whole piece, so the count holds no failed writes. The
    // progress total below is 0 because the final size isn't known yet.
    m_nWritten += nSize;
    if (m_options.progress && nSize)
        m_options.progress(m_nWritten, 0);
}

// Completes the target, applying the attributes and the replace option. The sizes are taken only
// after that has succeeded, and a failure abandons the target through Fail.
FileStats Writer::Impl::Finish()
{
    Continue();
    long lOsError = 0;
    TzString strPath;
    const TranscodeFailure nFailure = m_target.Finish(m_attributes ? &*m_attributes : nullptr,
                                                      m_options.replace ? TRANSCODE_REPLACE : TRANSCODE_NO_REPLACE,
                                                      &lOsError, &strPath);
    if (nFailure != TRANSCODE_OK)
        Fail(nFailure, lOsError, strPath);
    m_bFinished = true;
    FileStats stats;
    stats.data_size = m_nWritten;
    stats.target_size = m_target.m_nBytes;
    return stats;
}

Writer::Writer(const std::filesystem::path& file, Codec codec, const Options& options)
    : m_impl(std::make_unique<Impl>(options))
{
    // The codec is checked before Create, so a refused one leaves no target behind.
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
    // Must be in place before Create, which hands StreamProc to the target.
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

// Takes effect in Finish, so it has to be called before that. A Reader of a stream has no path and
// leaves earlier attributes as they were.
void Writer::copy_attributes(const Reader& source)
{
    if (!source.m_impl->m_strPath.empty())
        m_impl->m_attributes = source.m_impl->m_source.sourceInfo;
}

FileStats Writer::finish()
{
    return m_impl->Finish();
}

// Counts the bytes handed in, not those of the encoded target, which Finish reports as
// target_size.
std::uint64_t Writer::data_written() const noexcept
{
    return m_impl->m_nWritten;
}

} // namespace tarnzip
