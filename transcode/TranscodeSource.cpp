#include "transcode/TranscodeSource.h"

#include "codec/CompressedFileFactory.h"
#include "platform/FileSystem.h"

namespace {

void NullProgressProc(UINT) {}

std::unique_ptr<CCompressedFile> Fail(TranscodeResult& result, TranscodeFailure nFailure, const WCHAR* pszPath,
                                      long lOsError)
{
    result.nFailure = nFailure;
    result.strPath = pszPath ? pszPath : TZTEXT("");
    result.lOsError = lOsError;
    return nullptr;
}

} // namespace

std::unique_ptr<CCompressedFile> OpenTranscodeSource(const WCHAR* pszSource, TranscodeResult& result)
{
    // The reader's class follows the source's magic, as the factory picks it
    // from a path; Open reads the magic once more for the object's type.
    const int nSourceType = DetectCompressionType(pszSource);
    std::unique_ptr<CCompressedFile> reader(CreateCompressedFile(nullptr, NullProgressProc, nSourceType));
    if (!reader)
        return Fail(result, TRANSCODE_NO_READER, pszSource, 0);
    CFileException error;
    if (!reader->Open(pszSource, CFile::modeRead, &error))
        return Fail(result, TRANSCODE_OPEN_SOURCE, pszSource, error.m_lOsError);
    // What a batch job compares before it deletes the source.
    if (!reader->GetInfo(&result.sourceInfo))
        return Fail(result, TRANSCODE_READ, pszSource, TzLastOsError());
    // An unreadable magic counts as no magic. If one of the two readings
    // failed, the class and the type disagree, and decoding would turn the
    // file into garbage (or a compressed file into a plain copy of itself).
    if (reader->m_nCompressionType != nSourceType)
        return Fail(result, TRANSCODE_READ, pszSource, 0);
    result.nSourceType = reader->m_nCompressionType;
    try {
        result.nSourceBytes = reader->GetLength();
    } catch (const CFileException& e) {
        return Fail(result, TRANSCODE_READ, pszSource, e.m_lOsError);
    }
    // Sizes are 32-bit in the format: a plain file of 4 GiB or more cannot
    // be held by a container, nor transferred by its counter.
    if (reader->m_nCompressionType == COMPRESS_NONE && result.nSourceBytes > 0xFFFFFFFFull)
        return Fail(result, TRANSCODE_NO_MEMORY, pszSource, 0);
    if (reader->HeaderIsUnusable(result.nSourceBytes))
        return Fail(result, TRANSCODE_READ, pszSource, 0);
    return reader;
}
