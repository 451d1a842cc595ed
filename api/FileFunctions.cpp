// The file functions: the transcoder of the plug-in, with its result turned
// into statistics or an exception.
#include "api/ApiSupport.h"

#include "codec/CompressedFileFactory.h"
#include "platform/File.h"
#include "platform/System.h"
#include "transcode/Transcode.h"

#include <memory>

namespace tarnzip {

namespace {

ErrorKind KindOf(TranscodeFailure nFailure)
{
    switch (nFailure) {
    case TRANSCODE_OPEN_SOURCE:
        return ErrorKind::open_source;
    case TRANSCODE_OPEN_TARGET:
    case TRANSCODE_TARGET_EXISTS:
        return ErrorKind::open_target;
    case TRANSCODE_READ:
        return ErrorKind::read;
    case TRANSCODE_WRITE:
        return ErrorKind::write;
    case TRANSCODE_OK:
    case TRANSCODE_NO_READER:
    case TRANSCODE_NO_MEMORY:
    case TRANSCODE_STOPPED:
        break;
    }
    return ErrorKind::no_memory;
}

// "<the system's message> <path>[: <the system's reason>]"
[[noreturn]] void ThrowFileError(ErrorKind kind, const WCHAR* pszMessage, const TzString& strPath, long lOsError)
{
    std::string path = TzToUtf8(strPath);
    std::string what = TzToUtf8(pszMessage) + " " + path;
    if (lOsError)
        what += ": " + TzOsErrorText(lOsError);
    throw Error(kind, what, path, lOsError);
}

FileStats Transcode(const std::filesystem::path& source, const std::filesystem::path& target, int nType,
                    UINT nThreads = 1)
{
    const TzString strSource = detail::WidePath(source);
    const TzString strTarget = detail::WidePath(target);
    TranscodeResult result;
    if (!TranscodeFileEx(strSource.c_str(), strTarget.c_str(), nType, &result, nThreads))
        ThrowFileError(KindOf(result.nFailure), TranscodeMessage(result.nFailure), result.strPath, result.lOsError);
    FileStats stats;
    stats.source_codec = static_cast<Codec>(result.nSourceType);
    stats.source_size = result.nSourceBytes;
    stats.data_size = result.nDataBytes;
    stats.target_size = result.nTargetBytes;
    return stats;
}

} // namespace

FileStats compress_file(const std::filesystem::path& source, const std::filesystem::path& target, Codec codec)
{
    return Transcode(source, target, detail::RequireCodec(codec));
}

FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target)
{
    return Transcode(source, target, COMPRESS_NONE);
}

FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target, unsigned threads)
{
    return Transcode(source, target, COMPRESS_NONE, threads == 0 ? TzProcessorCount() : threads);
}

Header read_header(const std::filesystem::path& file)
{
    const TzString strPath = detail::WidePath(file);
    std::unique_ptr<CCompressedFile> reader(CreateCompressedFile(strPath.c_str(), nullptr, COMPRESS_NONE));
    if (!reader)
        ThrowFileError(ErrorKind::no_memory, TranscodeMessage(TRANSCODE_NO_READER), strPath, 0);
    CFileException error;
    if (!reader->Open(strPath.c_str(), CFile::modeRead, &error))
        ThrowFileError(ErrorKind::open_source, TranscodeMessage(TRANSCODE_OPEN_SOURCE), strPath, error.m_lOsError);
    Header header;
    try {
        header.file_size = reader->GetLength();
        reader->Close();
    } catch (const CFileException& e) {
        ThrowFileError(ErrorKind::read, TranscodeMessage(TRANSCODE_READ), strPath, e.m_lOsError);
    }
    header.codec = static_cast<Codec>(reader->m_nCompressionType);
    if (header.codec == Codec::none) {
        // The counters stop at 4 GiB; the length of a plain file does not.
        header.data_size = header.payload_size = header.file_size;
    } else {
        header.data_size = reader->m_nUncompressedSize;
        header.payload_size = reader->m_nPayloadSize;
    }
    return header;
}

} // namespace tarnzip
