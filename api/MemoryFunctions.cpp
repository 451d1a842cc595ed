// The memory functions: the codec objects of the file functions, on memory.
#include "api/ApiSupport.h"

#include "codec/BlockCopy.h"
#include "codec/CompressedFileFactory.h"
#include "codec/ContainerHeader.h"
#include "platform/File.h"

#include <algorithm>
#include <memory>
#include <new>

namespace tarnzip {

namespace {

// Each block is read straight into the end of the output.
class CVectorCopy : public CBlockCopy {
public:
    explicit CVectorCopy(std::vector<std::uint8_t>& out) : m_out(out) {}

protected:
    BYTE* NextBlock(UINT nCount) override
    {
        m_out.resize((size_t)m_nDone + nCount);
        return m_out.data() + m_nDone;
    }

private:
    std::vector<std::uint8_t>& m_out;
};

std::unique_ptr<CCompressedFile> CreateCodec(int nType, const char* pszVerb)
{
    std::unique_ptr<CCompressedFile> file(CreateCompressedFile(nullptr, detail::NullProgress, nType));
    if (!file)
        detail::Throw(ErrorKind::no_memory, std::string("Couldn't ") + pszVerb + ": out of memory");
    return file;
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
    try {
        std::unique_ptr<CCompressedFile> writer = CreateCodec(nType, "encode");
        writer->AttachMemory(&out);
        // Memory opens for writing always; only the buffer can be missing.
        if (!writer->Open(nullptr, CFile::modeCreate | CFile::modeWrite))
            throw std::bad_alloc();
        // Codecs give the same payload for any split of the data; one call
        // takes all of it.
        writer->WriteData(static_cast<const BYTE*>(data), (UINT)size);
        writer->Close();
    } catch (const std::bad_alloc&) {
        detail::Throw(ErrorKind::no_memory, "Couldn't encode: out of memory");
    } catch (const CFileException&) {
        // Only the header patch raises one on memory, and only for a sink
        // that lost its header, which cannot happen to our own vector.
        detail::Throw(ErrorKind::write, "Couldn't encode: the container lost its header");
    }
    return out;
}

namespace {

// Each block is read straight into the caller's buffer; more than it holds
// is refused before a byte goes past it.
class CBufferCopy : public CBlockCopy {
public:
    explicit CBufferCopy(BYTE* pOut) : m_pOut(pOut) {}

protected:
    BYTE* NextBlock(UINT) override { return m_pOut + m_nDone; }

private:
    BYTE* m_pOut;
};

} // namespace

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
    const BYTE* pData = static_cast<const BYTE*>(data);
    if (header.codec == Codec::none) {
        if (size > detail::API_MAX_DATA_SIZE)
            detail::Throw(ErrorKind::no_memory, "Couldn't decode: plain data of 4 GiB or more");
        std::copy(pData, pData + size, static_cast<BYTE*>(out));
        return size;
    }
    try {
        std::unique_ptr<CCompressedFile> reader = CreateCodec(static_cast<int>(header.codec), "decode");
        reader->AttachMemory(pData, size);
        if (!reader->Open(nullptr, CFile::modeRead))
            throw std::bad_alloc();
        if (reader->HeaderIsUnusable(size))
            detail::Throw(ErrorKind::read, "Couldn't decode: the header is cut short or was never completed");
        const UINT nSize = reader->m_nUncompressedSize;
        CBufferCopy copy(static_cast<BYTE*>(out));
        switch (copy.Run(*reader, nSize, detail::API_BLOCK_SIZE)) {
        case COMPRESS_COPY_DONE:
            break;
        case COMPRESS_COPY_PAST_END:
            detail::Throw(ErrorKind::read, "Couldn't decode: the data ends inside its stream");
        default:
            detail::Throw(ErrorKind::read, "Couldn't decode: the data ends before the " + std::to_string(nSize) +
                                               " bytes its header names");
        }
        reader->Close();
        return (std::size_t)copy.m_nDone;
    } catch (const std::bad_alloc&) {
        detail::Throw(ErrorKind::no_memory, "Couldn't decode: out of memory");
    }
}

std::vector<std::uint8_t> decode(const void* data, std::size_t size)
{
    if (!data && size > 0)
        detail::Throw(ErrorKind::invalid_argument, "Couldn't decode: no data");
    const BYTE* pData = static_cast<const BYTE*>(data);
    const int nType = DetectCompressionTypeOfData(pData, size);
    // A plain source is its own content, and that is held by a 32-bit counter.
    if (nType == COMPRESS_NONE && size > detail::API_MAX_DATA_SIZE)
        detail::Throw(ErrorKind::no_memory, "Couldn't decode: plain data of 4 GiB or more");
    std::vector<std::uint8_t> out;
    try {
        std::unique_ptr<CCompressedFile> reader = CreateCodec(nType, "decode");
        reader->AttachMemory(pData, size);
        if (!reader->Open(nullptr, CFile::modeRead))
            throw std::bad_alloc();
        // Damaged sources fail here as they fail the file transcoder: a
        // header cut short or never patched (both counters 0) names no size,
        // and a stream that needs bits past the end of the data was cut.
        const UINT nSize = reader->m_nUncompressedSize;
        if (reader->HeaderIsUnusable(size))
            detail::Throw(ErrorKind::read, "Couldn't decode: the header is cut short or was never completed");
        // The header's size is only a claim: the output grows with what
        // the payload really yields, block by block.
        out.reserve(std::min<UINT>(nSize, 16 * detail::API_BLOCK_SIZE));
        CVectorCopy copy(out);
        switch (copy.Run(*reader, nSize, detail::API_BLOCK_SIZE)) {
        case COMPRESS_COPY_DONE:
            break;
        case COMPRESS_COPY_PAST_END:
            detail::Throw(ErrorKind::read, "Couldn't decode: the data ends inside its stream");
        default:
            detail::Throw(ErrorKind::read, "Couldn't decode: the data ends before the " + std::to_string(nSize) +
                                               " bytes its header names");
        }
        reader->Close();
    } catch (const std::bad_alloc&) {
        detail::Throw(ErrorKind::no_memory, "Couldn't decode: out of memory");
    }
    return out;
}

} // namespace tarnzip
