// The memory functions: the transcoder's one set-up, with memory as the
// source and the target.
#include "api/ApiSupport.h"

#include "codec/BlockCopy.h"
#include "codec/ContainerHeader.h"
#include "transcode/TranscodeSource.h"
#include "transcode/TranscodeTarget.h"

#include <algorithm>

namespace tarnzip {

namespace {

// A failed decoding in the words of the memory functions.
[[noreturn]] void ThrowDecode(const TranscodeResult& result, UINT nSize)
{
    switch (result.nFailure) {
    case TRANSCODE_NO_MEMORY:
    case TRANSCODE_NO_READER:
        detail::Throw(ErrorKind::no_memory, "Couldn't decode: out of memory");
    case TRANSCODE_WRITE:
        detail::Throw(ErrorKind::invalid_argument, "Couldn't decode: the data does not fit the room given");
    default:
        break;
    }
    // Damaged sources fail here as they fail the file transcoder: a header
    // cut short or never patched (both counters 0) names no size, and a
    // stream that needs bits past the end of the data was cut.
    if (result.nCopied == COMPRESS_COPY_PAST_END)
        detail::Throw(ErrorKind::read, "Couldn't decode: the data ends inside its stream");
    detail::Throw(ErrorKind::read,
                  "Couldn't decode: the data ends before the " + std::to_string(nSize) + " bytes its header names");
}

// Decodes the container of nSize bytes at pData into target.
void Decode(const BYTE* pData, std::size_t nSize, CTranscodeTarget& target)
{
    TranscodeResult result;
    CTranscodeSource source;
    if (!source.OpenMemory(pData, nSize, result)) {
        if (source.HeaderUnusable())
            detail::Throw(ErrorKind::read, "Couldn't decode: the header is cut short or was never completed");
        if (result.nFailure == TRANSCODE_NO_MEMORY && result.nSourceType == COMPRESS_NONE)
            detail::Throw(ErrorKind::no_memory, "Couldn't decode: plain data of 4 GiB or more");
        ThrowDecode(result, 0);
    }
    const UINT nDeclared = source.DataSize();
    if (!TranscodeRun(source, target, TranscodeRunOptions(), result))
        ThrowDecode(result, nDeclared);
}

} // namespace

std::vector<std::uint8_t> encode(const void* data, std::size_t size, Codec codec)
{
    if (!data && size > 0)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't encode: no data");
    const int nType = detail::RequireCodec(codec);
    if (size > detail::API_MAX_DATA_SIZE)
        detail::Throw(ErrorKind::no_memory, "Couldn't encode: data of 4 GiB or more does not fit a container");
    std::vector<std::uint8_t> out;
    TranscodeResult result;
    CTranscodeSource source;
    // The bytes are taken as they are, even when they hold a container.
    source.OpenBytes(static_cast<const BYTE*>(data), size, result);
    CTranscodeTarget target;
    if (target.CreateMemory(&out, nType) != TRANSCODE_OK)
        detail::Throw(ErrorKind::no_memory, "Couldn't encode: out of memory");
    if (!TranscodeRun(source, target, TranscodeRunOptions(), result)) {
        // Only the header patch fails on memory, and only for a sink that
        // lost its header, which cannot happen to our own vector.
        if (result.nFailure == TRANSCODE_WRITE)
            detail::Throw(ErrorKind::write, "Couldn't encode: the container lost its header");
        detail::Throw(ErrorKind::no_memory, "Couldn't encode: out of memory");
    }
    return out;
}

std::vector<std::uint8_t> decode(const void* data, std::size_t size)
{
    if (!data && size > 0)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't decode: no data");
    std::vector<std::uint8_t> out;
    // The header's size is only a claim: the output grows with what the
    // payload really yields, block by block.
    out.reserve((size_t)std::min<std::uint64_t>(read_header(data, size).data_size, 16 * detail::API_BLOCK_SIZE));
    CTranscodeTarget target;
    target.CreateMemory(&out, COMPRESS_NONE);
    Decode(static_cast<const BYTE*>(data), size, target);
    return out;
}

Header read_header(const void* data, std::size_t size)
{
    if (!data && size > 0)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't read a header: no data");
    const BYTE* pData = static_cast<const BYTE*>(data);
    Header header;
    header.file_size = size;
    header.codec = static_cast<Codec>(DetectCompressionTypeOfData(pData, size));
    if (header.codec == Codec::none) {
        header.data_size = header.payload_size = size;
        return header;
    }
    UINT nData = 0, nPayload = 0;
    if (size > COMPRESS_MAGIC_SIZE)
        CContainerHeader::LoadCounters(pData + COMPRESS_MAGIC_SIZE,
                                       (UINT)std::min<std::size_t>(size - COMPRESS_MAGIC_SIZE, 8), nData, nPayload);
    header.data_size = nData;
    header.payload_size = nPayload;
    return header;
}

std::size_t decode(const void* data, std::size_t size, void* out, std::size_t capacity)
{
    if ((!data && size > 0) || (!out && capacity > 0))
        detail::Throw(ErrorKind::invalid_argument, "Couldn't decode: no data or no room");
    const Header header = read_header(data, size);
    if (header.data_size > capacity)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't decode: " + std::to_string(header.data_size) +
                                                       " bytes do not fit the " + std::to_string(capacity) +
                                                       " bytes given");
    CTranscodeTarget target;
    target.CreateBuffer(static_cast<BYTE*>(out), capacity);
    Decode(static_cast<const BYTE*>(data), size, target);
    return (std::size_t)target.m_nBytes;
}

} // namespace tarnzip
