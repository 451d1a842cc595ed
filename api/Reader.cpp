// Reader: the data of a file or a caller's stream in pieces, and the
// container check of the same pass.
#include "api/ApiSupport.h"

#include <tarnzip/stream.h>

#include "api/ReaderImpl.h"

#include "codec/BlockCopy.h"
#include "codec/CompressedFileFactory.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace tarnzip {

// Passes the caller's read function to the stream layer. An exception of any type is parked in
// m_streamError and replaced by a CFileException with OS error 0, the type the handlers in this
// class catch; ThrowRead then looks for the parked one first. pContext is the Impl itself, whose
// address must therefore stay fixed.
UINT Reader::Impl::StreamProc(void* pContext, void* pBuffer, UINT nCount)
{
    Impl& impl = *static_cast<Impl*>(pContext);
    try {
        const std::size_t nGot = impl.m_read(pBuffer, nCount);
        // This throw lands in the catch below, so the error is parked like one the read function
        // raised itself.
        if (nGot > nCount)
            throw Error(ErrorKind::invalid_argument, "The read function returned more than it was asked for");
        return (UINT)nGot;
    } catch (...) {
        impl.m_streamError = std::current_exception();
        throw CFileException(CFileException::genericException, 0, nullptr);
    }
}

void Reader::Impl::OpenPath(const std::filesystem::path& file)
{
    m_strPath = detail::WidePath(file);
    m_name = TzToUtf8(m_strPath);
    const BOOL bOpen = m_input.OpenPath(m_strPath.c_str(), m_source);
    // A header cut short or never completed: a container all the same,
    // whose reads fail and whose check says why.
    if (!bOpen && !m_input.HeaderUnusable())
        detail::ThrowTranscode(m_source);
    // Plain files get a reader too. A null m_pReader therefore means a stream read directly from
    // its channel, and Read branches on that.
    m_pReader = &m_input.Reader();
    m_header.codec = static_cast<Codec>(m_pReader->m_nCompressionType);
    m_header.file_size = m_source.nSourceBytes;
    m_nTotal = m_pReader->m_nUncompressedSize;
    if (m_header.codec == Codec::none) {
        m_header.data_size = m_header.payload_size = m_source.nSourceBytes;
        return;
    }
    m_header.data_size = m_pReader->m_nUncompressedSize;
    m_header.payload_size = m_pReader->m_nPayloadSize;
    // Judges the header against the file's length. If the result is not CONTAINER_WHOLE, Judge
    // later leaves that verdict alone and skips End.
    m_nBegun = m_check.Begin(*m_pReader, m_source.nSourceBytes);
    m_bUnusable = !bOpen;
}

void Reader::Impl::OpenStream(ReadFn read, std::string name)
{
    if (!read)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't read: no read function");
    // Both must be set before the set-up below: it can call StreamProc, which uses m_read, and a
    // failure is reported under m_name.
    m_read = std::move(read);
    m_name = std::move(name);
    const BOOL bOpen = m_input.OpenStream(StreamProc, this, m_source);
    // A failing stream is told apart from a bad header first, since a read function that threw
    // midway can also leave the header incomplete.
    if (!bOpen && (m_streamError || m_source.lOsError))
        ThrowRead(m_source.lOsError);
    if (!bOpen && !m_input.HeaderUnusable())
        detail::Throw(ErrorKind::no_memory, "Couldn't read " + m_name + ": out of memory");
    m_pChannel = m_input.Stream();
    m_header.codec = static_cast<Codec>(m_source.nSourceType);
    if (m_header.codec == Codec::none)
        return;
    m_pReader = &m_input.Reader();
    m_header.data_size = m_pReader->m_nUncompressedSize;
    m_header.payload_size = m_pReader->m_nPayloadSize;
    m_nTotal = m_pReader->m_nUncompressedSize;
    // The stream's length is unknown here; Judge supplies it through SourceEnded once the channel
    // is drained.
    m_nBegun = m_check.Begin(*m_pReader, CContainerCheck::CONTAINER_LENGTH_UNKNOWN);
    // A header that names no size: reads fail, and the check (which reads
    // the stream to its end) says why.
    m_bUnusable = !bOpen;
}

void Reader::Impl::RequireUnread(const char* pszFor) const
{
    if (m_bUsed)
        detail::Throw(ErrorKind::invalid_argument, std::string(pszFor) + ": the Reader of " + m_name +
                                                       " was handed to a file function, which read it");
    // The byte count alone is not enough: reading an empty container to its end leaves m_nDone at
    // 0 and changes only m_nEnded.
    if (m_nDone || m_bJudged || m_nEnded != READER_NOT_ENDED)
        detail::Throw(ErrorKind::invalid_argument,
                      std::string(pszFor) + ": the Reader of " + m_name + " has been read from already");
}

// Switches an unread container to its raw bytes. m_header keeps describing the container; only the
// way Read gets its bytes changes. Plain data, or a second call before reading, needs no work.
void Reader::Impl::AsIs()
{
    RequireUnread("as_is");
    if (m_header.codec == Codec::none || m_bAsIs)
        return;
    m_bAsIs = true;
    // Raw bytes need no size from the header, so even a container with an unusable header becomes
    // readable.
    m_bUnusable = false;
    if (m_pChannel) {
        // The header's bytes the reader took, then the rest of the stream.
        UINT nHead;
        const BYTE* pHead = m_input.StreamHead(&nHead);
        // The position caps the copy, as a short stream may not have filled the head. If nHead
        // were 12 and the stream had ended after 5 bytes, 5 would be replayed.
        m_replay.assign(pHead, pHead + std::min<std::uint64_t>(nHead, m_pChannel->GetPosition()));
        m_pReader = nullptr;
        return;
    }
    if (!m_input.TakeAsIs(m_strPath.c_str(), m_source))
        detail::ThrowTranscode(m_source);
    m_pReader = &m_input.Reader();
    m_nTotal = m_pReader->m_nUncompressedSize;
}

// Gives the replayed header bytes first, then the channel's. One call never mixes the two: with 12
// bytes left to replay and 100 asked for, it returns 12, and the next call goes to the channel.
UINT Reader::Impl::ReadStream(void* pBuffer, UINT nSize)
{
    if (m_nReplayed < m_replay.size()) {
        const UINT n = (UINT)std::min<std::size_t>(nSize, m_replay.size() - m_nReplayed);
        std::copy_n(m_replay.data() + m_nReplayed, n, static_cast<BYTE*>(pBuffer));
        m_nReplayed += n;
        return n;
    }
    try {
        return m_pChannel->Read(pBuffer, nSize);
    } catch (const CFileException& e) {
        ThrowRead(e.m_lOsError);
    }
}

// Picks the most telling cause: the caller's own exception, then an OS error, and with neither the
// container check's reason, for which Judge has to run first.
void Reader::Impl::ThrowRead(long lOsError)
{
    if (m_streamError)
        detail::RethrowStreamError(m_streamError, ErrorKind::read, TRANSCODE_READ, m_name);
    std::string reason;
    if (!lOsError && (m_pReader || m_bJudged)) {
        Judge();
        reason = detail::CheckReason(m_check);
    }
    detail::ThrowFileError(ErrorKind::read, TranscodeMessage(TRANSCODE_READ), TzFromUtf8(m_name), lOsError, reason);
}

void Reader::Impl::Judge()
{
    if (m_bJudged)
        return;
    // Set before the work, so the verdict is formed once, whether ThrowRead or Finish asks first.
    m_bJudged = true;
    m_check.m_nDataBytes = m_nDone;
    if (m_nBegun == CONTAINER_WHOLE)
        m_check.End(*m_pReader, m_nEnded, m_lOsError);
    if (m_pChannel) {
        try {
            m_check.SourceEnded(m_pChannel->Drain());
        } catch (const CFileException& e) {
            // A stream that fails while being drained overrides whatever verdict stood before.
            m_check.m_nVerdict = CONTAINER_UNREADABLE;
            m_check.m_lOsError = e.m_lOsError;
        }
    }
}

std::size_t Reader::Impl::Read(void* pBuffer, std::size_t nSize)
{
    if (m_bUsed)
        RequireUnread("read");
    if (m_options.stop.stop_requested())
        detail::ThrowStopped();
    // Reads of at most 1 GiB: the codecs count in 32 bits.
    const UINT nMost = (UINT)std::min<std::size_t>(nSize, 1u << 30);
    // Repeats the failure of a container that has no usable size. The first such call also judges
    // it, which is what ends the loop in Finish.
    if ((m_bJudged || m_bUnusable) && m_nEnded == READER_NOT_ENDED)
        ThrowRead(0);
    if (!m_pReader) {
        const UINT nGot = ReadStream(pBuffer, nMost);
        m_nDone += nGot;
        if (m_nDone > detail::API_MAX_DATA_SIZE)
            detail::Throw(ErrorKind::no_memory,
                          "Couldn't read " + m_name + ": 4 GiB or more of plain data does not fit a container");
        if (m_options.progress && nGot)
            m_options.progress(m_nDone, 0);
        return nGot;
    }
    if (m_nEnded == COMPRESS_COPY_DONE)
        return 0;
    // A failure is final: later calls report it again with the kept OS error and don't touch the
    // decoder.
    if (m_nEnded != READER_NOT_ENDED)
        ThrowRead(m_lOsError);
    // Never asks the decoder for more than the declared size. With a total of 100, 90 done and
    // room for 64, it asks for 10; the next call finds 0 left and marks the end.
    const UINT nWant = (UINT)std::min<std::uint64_t>(nMost, m_nTotal - m_nDone);
    if (nWant == 0) {
        m_nEnded = COMPRESS_COPY_DONE;
        return 0;
    }
    UINT nGot;
    try {
        nGot = m_pReader->Read(pBuffer, nWant);
    } catch (const CFileException& e) {
        m_nEnded = COMPRESS_COPY_READ_ERROR;
        m_lOsError = e.m_lOsError;
        ThrowRead(e.m_lOsError);
    }
    // The decoder went on with made-up bits: what it gave is not data.
    if (m_pReader->ReadPastEnd()) {
        m_nEnded = COMPRESS_COPY_PAST_END;
        ThrowRead(0);
    }
    // Counted after the past-end test, so made-up bytes stay out of the count, but before the
    // short test, so Judge sees the real bytes of a cut payload.
    m_nDone += nGot;
    if (nGot < nWant) {
        m_nEnded = COMPRESS_COPY_SHORT;
        ThrowRead(0);
    }
    if (m_options.progress)
        m_options.progress(m_nDone, m_nTotal);
    return nGot;
}

// Reads what is left through Read and discards it, turning damage into a result instead of an
// exception. Plain or raw sources have nothing to verify; a stream is only drained for its length.
CheckResult Reader::Impl::Finish()
{
    if (m_bUsed)
        RequireUnread("finish");
    if (m_header.codec == Codec::none || m_bAsIs) {
        CContainerCheck plain;
        plain.m_nVerdict = CONTAINER_NOT_CONTAINER;
        try {
            plain.m_nFileBytes = m_pChannel ? m_pChannel->Drain() : m_source.nSourceBytes;
        } catch (const CFileException& e) {
            ThrowRead(e.m_lOsError);
        }
        return detail::CheckResultOf(plain);
    }
    std::vector<BYTE> block;
    while (m_nEnded == READER_NOT_ENDED && !m_bJudged) {
        if (block.empty())
            block.resize(detail::API_BLOCK_SIZE);
        try {
            Read(block.data(), block.size());
        } catch (const Error& e) {
            // Only read errors are swallowed, as they have set m_nEnded or m_bJudged and so end
            // the loop. A stop request changes neither and must get out.
            if (e.kind() != ErrorKind::read)
                throw;
        }
    }
    Judge();
    return detail::CheckResultOf(m_check);
}

Reader::Reader(const std::filesystem::path& file, const Options& options) : m_impl(std::make_unique<Impl>(options))
{
    m_impl->OpenPath(file);
}

Reader::Reader(ReadFn read, const Options& options, std::string name) : m_impl(std::make_unique<Impl>(options))
{
    m_impl->OpenStream(std::move(read), name.empty() ? "(stream)" : std::move(name));
}

// A move hands over only the pointer, so the Impl address given to StreamProc stays valid. The
// moved-from Reader has no Impl and must not be read.
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

const Header& Reader::header() const noexcept
{
    return m_impl->m_header;
}

std::size_t Reader::read(void* buffer, std::size_t size)
{
    return m_impl->Read(buffer, size);
}

CheckResult Reader::finish()
{
    return m_impl->Finish();
}

void Reader::as_is()
{
    m_impl->AsIs();
}

// False for a stream, and for a path whose file information can't be had.
bool Reader::same_file(const std::filesystem::path& other) const
{
    if (m_impl->m_pChannel || m_impl->m_strPath.empty())
        return false;
    TzFileInfo info;
    return TzGetFileInfo(detail::WidePath(other).c_str(), &info, FALSE) &&
           TzSameFile(info, m_impl->m_source.sourceInfo);
}

std::uint64_t Reader::data_read() const noexcept
{
    return m_impl->m_nDone;
}

// For a file this is its full size from the start, not the progress made; for a stream it is the
// channel's position.
std::uint64_t Reader::source_read() const noexcept
{
    return m_impl->m_pChannel ? m_impl->m_pChannel->GetPosition() : m_impl->m_source.nSourceBytes;
}

} // namespace tarnzip
