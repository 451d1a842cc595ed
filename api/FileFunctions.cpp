// The file functions: the transcoder of the plug-in, with its result turned
// into statistics or an exception.
#include "api/ApiSupport.h"

#include <tarnzip/stream.h>

#include "api/ReaderImpl.h"

#include "platform/File.h"
#include "platform/System.h"
#include "transcode/Transcode.h"

namespace tarnzip {

namespace {

// The options' threads as the transcoder takes them.
UINT ThreadsOf(unsigned threads)
{
    return threads == 0 ? TzProcessorCount() : threads;
}

FileStats StatsOf(const TranscodeResult& result)
{
    FileStats stats;
    stats.source_codec = static_cast<Codec>(result.nSourceType);
    stats.source_size = result.nSourceBytes;
    stats.data_size = result.nDataBytes;
    stats.target_size = result.nTargetBytes;
    return stats;
}

FileStats Transcode(const std::filesystem::path& source, const std::filesystem::path& target, int nType,
                    UINT nThreads = 1, const Options* pOptions = nullptr)
{
    const TzString strSource = detail::WidePath(source);
    const TzString strTarget = detail::WidePath(target);
    TranscodeResult result;
    // The old calls replace, as they always have.
    Options replacing;
    replacing.replace = true;
    detail::CApiControl control(pOptions ? *pOptions : replacing);
    const Options& options = pOptions ? *pOptions : replacing;
    if (!TranscodeFileEx(strSource.c_str(), strTarget.c_str(), nType, &result, nThreads,
                         options.replace ? TRANSCODE_REPLACE : TRANSCODE_NO_REPLACE, &control))
        detail::ThrowTranscode(result);
    if (pOptions && pOptions->remove_source)
        detail::RemoveSource(strSource, result);
    return StatsOf(result);
}

// The same from the file a Reader has open, which is used up.
FileStats Transcode(Reader::Impl& in, const std::filesystem::path& target, int nType, UINT nThreads,
                    const Options& options, const char* pszFor)
{
    in.RequireUnread(pszFor);
    if (in.m_pChannel || in.m_strPath.empty())
        detail::Throw(ErrorKind::invalid_argument,
                      std::string(pszFor) + ": " + in.m_name + " is a stream, not a file (a Writer takes a stream)");
    // A header that names no size fails as it does for a path.
    if (in.m_source.nFailure != TRANSCODE_OK)
        detail::ThrowTranscode(in.m_source);
    const TzString strTarget = detail::WidePath(target);
    detail::CApiControl control(options);
    TranscodeResult result = in.m_source;
    in.m_bUsed = true;
    in.m_pReader = nullptr;
    if (!TranscodeFileFrom(in.m_input, in.m_strPath.c_str(), strTarget.c_str(), nType, result, nThreads,
                           options.replace ? TRANSCODE_REPLACE : TRANSCODE_NO_REPLACE, &control))
        detail::ThrowTranscode(result);
    if (options.remove_source)
        detail::RemoveSource(in.m_strPath, result);
    FileStats stats = StatsOf(result);
    // Bytes taken as they stand were read as plain data; the magic says more.
    stats.source_codec = in.m_header.codec;
    return stats;
}

} // namespace

FileStats compress_file(const std::filesystem::path& source, const std::filesystem::path& target, Codec codec)
{
    // RequireCodec runs before Transcode is entered, so an unknown codec or one not built in
    // throws before either file is opened.
    return Transcode(source, target, detail::RequireCodec(codec));
}

FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target)
{
    return Transcode(source, target, COMPRESS_NONE);
}

FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target, unsigned threads)
{
    return Transcode(source, target, COMPRESS_NONE, ThreadsOf(threads));
}

FileStats compress_file(const std::filesystem::path& source, const std::filesystem::path& target, Codec codec,
                        const Options& options)
{
    return Transcode(source, target, detail::RequireCodec(codec), 1, &options);
}

FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target, const Options& options)
{
    // A source to be removed is read on one thread, which checks it in the
    // same pass.
    return Transcode(source, target, COMPRESS_NONE, options.remove_source ? 1 : ThreadsOf(options.threads), &options);
}

FileStats compress_file(Reader& source, const std::filesystem::path& target, Codec codec, const Options& options)
{
    return Transcode(*source.m_impl, target, detail::RequireCodec(codec), 1, options, "compress_file");
}

FileStats expand_file(Reader& source, const std::filesystem::path& target, const Options& options)
{
    return Transcode(*source.m_impl, target, COMPRESS_NONE, options.remove_source ? 1 : ThreadsOf(options.threads),
                     options, "expand_file");
}

Header read_header(const std::filesystem::path& file)
{
    // One open: the length and the first bytes through the same handle.
    const TzString strPath = detail::WidePath(file);
    CFile handle;
    CFileException error;
    if (!handle.Open(strPath.c_str(), CFile::modeRead, &error))
        detail::ThrowFileError(ErrorKind::open_source, TranscodeMessage(TRANSCODE_OPEN_SOURCE), strPath,
                               error.m_lOsError);
    BYTE head[header_size];
    UINT nHead = 0;
    std::uint64_t nLength = 0;
    try {
        nLength = handle.GetLength();
        nHead = handle.ReadAt(0, head, sizeof head);
        handle.Close();
    } catch (const CFileException& e) {
        detail::ThrowFileError(ErrorKind::read, TranscodeMessage(TRANSCODE_READ), strPath, e.m_lOsError);
    }
    Header header = read_header(head, nHead);
    header.file_size = nLength;
    if (header.codec == Codec::none) {
        // The counters stop at 4 GiB; the length of a plain file does not.
        header.data_size = header.payload_size = nLength;
    }
    return header;
}

} // namespace tarnzip
