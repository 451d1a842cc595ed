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
// may run on several threads at once, on different destinations. Progress,
// stopping and the other choices of a call come in its Options.
//
// This header: the types, whole files, checks and memory. <tarnzip/stream.h>
// reads and writes in pieces (paths or a caller's streams);
// <tarnzip/history.h> runs the jobs on a folder of daily history files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__GNUC__) && defined(__ELF__)
// Exceptions keep one type identity even when caught in another module.
#define TARNZIP_API __attribute__((visibility("default")))
#else
#define TARNZIP_API
#endif

namespace tarnzip {

// Bytes of a container's header: the magic and the two sizes.
inline constexpr std::size_t header_size = 16;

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
    exists,           // the destination is there and Options::replace is false
    stopped,          // the call's StopToken was set; nothing was left behind
    changed,          // the source changed while it was read; it was kept
    remove,           // the destination is complete, but the source could not be removed
    not_container,    // the data holds no TarnZip container where one is needed
};

// Why Options::remove_source kept a source once its destination was complete
// (the Error's kind is read, changed or remove).
enum class Kept {
    none,        // the failure is not one of removing the source
    unchecked,   // a container that was not checked as it was read
    damaged,     // a container that failed the check (Removal::check_reason says why)
    changed,     // the source changed while it was read
    replaced,    // another file took the source's name after it was read; that file is kept
    gone,        // the source was removed by another hand first
    not_removed, // the system refused to remove it (Error::os_error)
};

// What became of the source, for the failures of Options::remove_source.
struct Removal {
    Kept kept = Kept::none;
    std::string check_reason; // Kept::damaged: as CheckResult::reason says it
    std::string kept_as;      // the name the source is kept under when its own was taken again; empty: its own
};

// The one exception type of the library. what() is a complete sentence for
// a user, e.g. "Couldn't open file! /data/a.hsz: No such file or directory".
class TARNZIP_API Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& what, std::string path = {}, long os_error = 0);
    // what() is "<message> <path>: <reason>" (": <reason>" only with one).
    Error(ErrorKind kind, std::string message, std::string path, long os_error, std::string reason);
    // The two above, for a source that Options::remove_source kept.
    Error(ErrorKind kind, const std::string& what, std::string path, long os_error, Removal removal);
    Error(ErrorKind kind, std::string message, std::string path, long os_error, std::string reason, Removal removal);
    ErrorKind kind() const noexcept { return m_kind; }
    // The fixed text of a file failure, "Couldn't open file!"; what() for others.
    const std::string& message() const noexcept { return m_message; }
    // Why: the system's text for os_error, or what is wrong with a damaged
    // container ("ends 12 bytes early"); empty when nothing more is known.
    const std::string& reason() const noexcept { return m_reason; }
    // The file concerned, in UTF-8; empty for data in memory.
    const std::string& path() const noexcept { return m_path; }
    // The system's error number (errno, or GetLastError on Windows), 0 when
    // the failure has no system cause.
    long os_error() const noexcept { return m_os_error; }
    // For a source that Options::remove_source kept: why, and under which
    // name. Kept::none for every other failure.
    const Removal& removal() const noexcept { return m_removal; }

private:
    ErrorKind m_kind;
    std::string m_path;
    long m_os_error;
    std::string m_message;
    std::string m_reason;
    Removal m_removal;
};

// A request to stop, shared by every copy of the token: a call given the
// token stops at its next safe point (between two blocks of a file, between
// two files of a job) and throws ErrorKind::stopped, leaving no partial file
// under a final name. Any thread may set it.
class TARNZIP_API StopToken {
public:
    StopToken();
    void request_stop() noexcept;
    bool stop_requested() const noexcept;

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Told after every block: done of total bytes of data (total 0 while it is
// not known, as for a stream). Called on the thread that runs the call.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The choices of one call. Nothing is process-wide: two calls at once with
// their own Options do not see each other's progress or stop.
struct Options {
    ProgressFn progress;        // empty: nothing is told
    StopToken stop;             // a fresh token, which nobody sets, by default
    unsigned threads = 1;       // expanding LZW into a file: threads at once (0: one per processor)
    bool replace = false;       // replace an existing destination (else ErrorKind::exists)
    bool remove_source = false; // remove the source once its destination is in place, if it was whole
                                // (a container that passes check()) and is still the file that was read
    bool dry_run = false;       // history jobs: say what would be done, and touch nothing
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

// As compress_file, with the choices of options: an existing target is kept
// (ErrorKind::exists, decided by the rename itself) unless options.replace,
// and options.remove_source removes source once target is in place.
TARNZIP_API FileStats compress_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                    Codec codec, const Options& options);

// As expand_file below, with the choices of options (see compress_file);
// options.threads expands an LZW source on several threads, unless
// options.remove_source: that source is read on one, which checks it.
TARNZIP_API FileStats expand_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                  const Options& options);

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

// The header of the size bytes at data, as read_header reads a file.
TARNZIP_API Header read_header(const void* data, std::size_t size);

// How a container holds together, as `tarnzip test` judges it. The format
// has no checksum: a whole container is one whose structure is sound (the
// payload ends where the header says, the end code follows the declared data
// there), not one whose content is proven.
enum class Verdict {
    whole,
    not_container,     // no TarnZip magic: plain data
    unreadable,        // cannot be opened or read (os_error)
    header_cut,        // ends inside its 16-byte header
    header_empty,      // both sizes 0: its writer never finished it
    payload_short,     // ends detail bytes before the payload's end
    payload_long,      // detail bytes follow the declared payload
    data_short,        // the stream ends after data_read of the declared bytes
    data_past_payload, // the data needs bits beyond the payload
    data_long,         // no end code after the declared data
    end_misplaced,     // the end code ends in payload byte detail
    no_memory,
};

struct CheckResult {
    Verdict verdict = Verdict::unreadable;
    Codec codec = Codec::none;
    std::uint64_t file_size = 0;    // the source's length
    std::uint64_t data_size = 0;    // the header's data size
    std::uint64_t payload_size = 0; // the header's payload size
    std::uint64_t data_read = 0;    // data bytes the stream gave
    std::uint64_t detail = 0;       // see Verdict
    long os_error = 0;
    // Why it is not whole, as `tarnzip test` says it ("ends 12 bytes
    // early"); empty when whole.
    std::string reason;
    bool whole() const noexcept { return verdict == Verdict::whole; }
};

// Reads the container at file through to its end, writing nothing. Never
// throws for a damaged or unreadable file: the result says what is wrong.
// options.progress hears the data read; options.stop ends the check early
// (ErrorKind::stopped).
TARNZIP_API CheckResult check(const std::filesystem::path& file, const Options& options = {});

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

// Decodes the container of size bytes at data, as decode does, into the
// capacity bytes at out, and returns the number of bytes written. Throws
// ErrorKind::invalid_argument, with out unspecified, when the content does
// not fit; read_header(data, size).data_size tells the room to give.
TARNZIP_API std::size_t decode(const void* data, std::size_t size, void* out, std::size_t capacity);

namespace detail {
// Any contiguous range of bytes with data() and size(): std::vector, std::string,
// std::array, std::span, std::string_view.
template <class T>
using if_bytes = std::enable_if_t<sizeof(*std::declval<const T&>().data()) == 1 &&
                                      std::is_convertible_v<decltype(std::declval<const T&>().size()), std::size_t>,
                                  int>;
} // namespace detail

template <class Bytes, detail::if_bytes<Bytes> = 0>
std::vector<std::uint8_t> encode(const Bytes& data, Codec codec = Codec::lzw)
{
    return encode(data.data(), data.size(), codec);
}

template <class Bytes, detail::if_bytes<Bytes> = 0> std::vector<std::uint8_t> decode(const Bytes& data)
{
    return decode(data.data(), data.size());
}

} // namespace tarnzip
