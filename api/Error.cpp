/*
 * Builds the library's exception and holds the small helpers its public functions share. The Error
 * constructors keep kind, path, system error and the parts of the message separately, while what()
 * returns them joined into one text. The helpers turn paths into the platform's text and refuse a
 * codec before any work starts, failing through Throw.
 */
#include "api/ApiSupport.h"

#include "codec/CompressedFileFactory.h"
#include "codec/UncompressedFile.h"

#include <memory>

namespace tarnzip {

// The text is taken as complete: the path is stored but not added to what().
Error::Error(ErrorKind kind, const std::string& what, std::string path, long os_error)
    : std::runtime_error(what), m_kind(kind), m_path(std::move(path)), m_os_error(os_error), m_message(what)
{
}

namespace {

// An empty part is left out with its separator: "Couldn't read file!", "a.hsz" and "cut" give
// "Couldn't read file! a.hsz: cut", and without a reason the text ends after the path.
std::string FileErrorText(const std::string& message, const std::string& path, const std::string& reason)
{
    std::string what = message;
    if (!path.empty())
        what += " " + path;
    if (!reason.empty())
        what += ": " + reason;
    return what;
}

} // namespace

// The base class is initialised before the members, so the joined text is built while message,
// path and reason still hold their values. Only then are they moved.
Error::Error(ErrorKind kind, std::string message, std::string path, long os_error, std::string reason)
    : std::runtime_error(FileErrorText(message, path, reason)),
      m_kind(kind),
      m_path(std::move(path)),
      m_os_error(os_error),
      m_message(std::move(message)),
      m_reason(std::move(reason))
{
}

// A delegating constructor cannot initialise members itself, so the removal's facts are assigned
// in the body.
Error::Error(ErrorKind kind, const std::string& what, std::string path, long os_error, Removal removal)
    : Error(kind, what, std::move(path), os_error)
{
    m_removal = std::move(removal);
}

Error::Error(ErrorKind kind, std::string message, std::string path, long os_error, std::string reason, Removal removal)
    : Error(kind, std::move(message), std::move(path), os_error, std::move(reason))
{
    m_removal = std::move(removal);
}

const char* codec_name(Codec codec)
{
    switch (codec) {
    case Codec::none:
        return "No Compression";
    case Codec::huffman:
        return "Huffman Compression";
    case Codec::lzss:
        return "LZSS Compression";
    case Codec::lzw:
        return "LZW Compression";
    }
    return "Unknown Compression";
}

namespace detail {

// Goes through UTF-8, so the result does not depend on the narrow encoding of the system.
TzString WidePath(const std::filesystem::path& path)
{
    return TzFromUtf8(path.u8string());
}

int RequireCodec(Codec codec)
{
    const int nType = static_cast<int>(codec);
    // A caller can cast any number to Codec, so the range is tested before the factory sees it.
    if (nType < COMPRESS_NONE || nType > COMPRESS_LZW)
        Throw(ErrorKind::invalid_argument, "Unknown codec " + std::to_string(nType));
    // The factory hands out the pass-through class for a type it has no codec
    // for: writing with it would store plain data under the wrong name.
    if (nType != COMPRESS_NONE) {
        // The object is made only to learn its class. It gets no file and no callback, and is
        // destroyed at the end of this block.
        std::unique_ptr<CCompressedFile> probe(CreateCompressedFile(nullptr, nullptr, nType));
        if (!probe)
            Throw(ErrorKind::no_memory, "Out of memory");
        if (dynamic_cast<CUncompressedFile*>(probe.get()))
            Throw(ErrorKind::invalid_argument, std::string(codec_name(codec)) + " is not built in");
    }
    return nType;
}

void NullProgress(UINT) {}

void Throw(ErrorKind kind, const std::string& what)
{
    throw Error(kind, what);
}

} // namespace detail
} // namespace tarnzip
