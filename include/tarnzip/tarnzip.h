// TarnZip: compress and expand data in the TarnZip container, on disk or in
// memory.
//
// A container is an 8-byte magic that names the codec ("**++HUFF",
// "**++LZSS", "**++LZW "), the data size and the payload size (32-bit
// little-endian each), then the codec's payload. Data without a known magic
// is plain: it is its own content. For the same data, the file functions and
// the memory functions give the same bytes.
//
// Link with the static library (CMake: find_package(TarnZip) and
// TarnZip::tarnzip; pkg-config: tarnzip). The shared TarnZip library is the
// host's plug-in and exports only its C functions, not this interface.
//
// Every failure is reported by throwing tarnzip::Error; the library shows
// nothing and prints nothing. The functions keep no state between calls and
// may run on several threads at once, on different destinations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__GNUC__) && defined(__ELF__)
// Exceptions keep one type identity even when caught in another module.
#define TARNZIP_API __attribute__((visibility("default")))
#else
#define TARNZIP_API
#endif

namespace tarnzip {

// The codecs; none is plain data, without a header.
enum class Codec : int { none = -1, huffman = 0, lzss = 1, lzw = 2 };

// "No Compression", "Huffman Compression", "LZSS Compression",
// "LZW Compression"; "Unknown Compression" for any other value.
TARNZIP_API const char* codec_name(Codec codec);

enum class ErrorKind {
    invalid_argument, // a Codec value that names no codec
    open_source,      // the source cannot be opened
    open_target,      // the destination cannot be created
    read,             // the source cannot be read, or holds less data than its header names
    write,            // the destination cannot be written
    no_memory,        // memory ran out, or the data exceeds the format's 32-bit sizes
};

// The one exception type of the library. what() is a complete sentence for
// a user, e.g. "Couldn't open file! /data/a.hsz: No such file or directory".
class TARNZIP_API Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& what, std::string path = {}, long os_error = 0);
    ErrorKind kind() const noexcept { return m_kind; }
    // The file concerned, in UTF-8; empty for data in memory.
    const std::string& path() const noexcept { return m_path; }
    // The system's error number (errno, or GetLastError on Windows), 0 when
    // the failure has no system cause.
    long os_error() const noexcept { return m_os_error; }

private:
    ErrorKind m_kind;
    std::string m_path;
    long m_os_error;
};

// What a file's first 16 bytes say.
struct Header {
    Codec codec = Codec::none;
    std::uint64_t data_size = 0;    // bytes the file expands to (a plain file: its length)
    std::uint64_t payload_size = 0; // payload bytes the header names (a plain file: its length)
    std::uint64_t file_size = 0;    // the file's length
};

// What a file function transferred.
struct FileStats {
    Codec source_codec = Codec::none; // as the source's magic names it
    std::uint64_t source_size = 0;    // length of the source file
    std::uint64_t data_size = 0;      // uncompressed bytes moved
    std::uint64_t target_size = 0;    // length of the destination written
};

// Compresses source into target with codec. A compressed source is expanded
// first, so target holds its content; Codec::none writes the plain content.
// target appears whole or not at all (it is written beside it under a
// temporary name and renamed), and an existing target is replaced. source
// may be target.
TARNZIP_API FileStats compress_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                    Codec codec = Codec::lzw);

// Expands source, whatever codec its magic names, into target as plain
// data; a plain source is copied. Otherwise as compress_file.
TARNZIP_API FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target);

// As expand_file, with an LZW source expanded on up to threads threads at
// once (0: one per processor; 1: as above). target gets the same bytes, and
// a damaged source fails in the same way.
TARNZIP_API FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                  unsigned threads);

// Reads the header of file. A file that ends inside its header has 0 in
// each size it does not hold in full.
TARNZIP_API Header read_header(const std::filesystem::path& file);

// The container of size bytes at data, as compress_file writes it for a
// plain file of those bytes. The bytes are taken as they are, even when they
// hold a container themselves, so decode(encode(x, c)) == x. Codec::none
// gives x itself, which decode reads back as x unless x begins with a magic.
TARNZIP_API std::vector<std::uint8_t> encode(const void* data, std::size_t size, Codec codec = Codec::lzw);

// The content of the container of size bytes at data, as expand_file writes
// it: the codec comes from the magic, and data without one is copied.
// Throws ErrorKind::read when the payload ends before the size its header
// names.
TARNZIP_API std::vector<std::uint8_t> decode(const void* data, std::size_t size);

// What the first 16 of size bytes at data say, as read_header says it of a
// file holding those bytes (file_size is size).
TARNZIP_API Header read_header(const void* data, std::size_t size);

inline std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& data, Codec codec = Codec::lzw)
{
    return encode(data.data(), data.size(), codec);
}

inline std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& data)
{
    return decode(data.data(), data.size());
}

} // namespace tarnzip
