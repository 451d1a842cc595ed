// TarnZip in pieces: a Reader gives the data of a file or of a caller's
// stream, a Writer takes data and makes a container (or a plain file).
//
//   tarnzip::Reader in("0A250101.hsz");
//   tarnzip::Writer out("0A250101.hst", tarnzip::Codec::none);
//   std::vector<char> piece(1 << 16);
//   while (std::size_t n = in.read(piece.data(), piece.size()))
//       out.write(piece.data(), n);
//   out.finish();
//
// A stream is a function: a ReadFn fills a buffer and returns how much it
// put there (0 at the end), a WriteFn takes all it is given. Either reports
// its own failure by throwing; the Reader or Writer passes it on as
// ErrorKind::read or ErrorKind::write unless it is a tarnzip::Error already.
#pragma once

#include <tarnzip/tarnzip.h>

namespace tarnzip {

using ReadFn = std::function<std::size_t(void* buffer, std::size_t size)>;
using WriteFn = std::function<void(const void* data, std::size_t size)>;

class Reader;

// compress_file and expand_file (see <tarnzip/tarnzip.h>) from a Reader
// over a file, from which nothing was read yet: the file is not opened
// again, so what is transcoded, checked and removed (Options::remove_source)
// is the file the Reader opened, whatever happens to its name meanwhile.
// The call's options hold, not the Reader's. The Reader is used up: any
// later read throws ErrorKind::invalid_argument, as does a Reader over a
// stream or one read from already (a stream goes through a Writer). After
// as_is(), compress_file wraps the source's bytes as they stand, and
// remove_source removes it too: the destination holds every one of them.
TARNZIP_API FileStats compress_file(Reader& source, const std::filesystem::path& target, Codec codec,
                                    const Options& options = {});
TARNZIP_API FileStats expand_file(Reader& source, const std::filesystem::path& target, const Options& options = {});

// Reads the data of a container (or of plain data, which is its own data)
// in pieces. Expanding never spools: a stream is read once, in order.
class TARNZIP_API Reader {
public:
    // Opens file and reads its header (ErrorKind::open_source, read). A
    // container whose header is cut short or was never completed opens:
    // its reads fail, and finish() says why.
    explicit Reader(const std::filesystem::path& file, const Options& options = {});
    // Reads the header from the start of read, as above; name is used in
    // messages.
    explicit Reader(ReadFn read, const Options& options = {}, std::string name = {});
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    // The header as read_header gives it. For a stream, file_size is 0, and
    // a plain stream's sizes are 0 too: its length is known at its end.
    const Header& header() const noexcept;

    // Up to size bytes of data into buffer; 0 only at the end of the data.
    // Throws ErrorKind::read when the source ends before the size its header
    // names, or inside its stream; ErrorKind::stopped when asked to stop;
    // ErrorKind::no_memory for plain data of 4 GiB or more.
    std::size_t read(void* buffer, std::size_t size);

    // Reads what is left (data and the rest of the source) and says whether
    // the container was whole, as check() judges a file: the same verdicts,
    // found in the same pass. A plain source is Verdict::not_container.
    CheckResult finish();

    // Data bytes read so far, and bytes of the source taken.
    std::uint64_t data_read() const noexcept;
    std::uint64_t source_read() const noexcept;

    // From here on, read() gives the source's bytes as they stand: a
    // container's own bytes, header and all, not its data, so that a
    // container compressed from them expands back to the container.
    // header() stays as it was read. Only before the first read
    // (ErrorKind::invalid_argument); nothing changes for plain data.
    // finish() then judges nothing: Verdict::not_container, as for plain data.
    void as_is();

    // Whether other names the file this Reader has open (the same file on
    // the same device, by the handle that reads it; a link under other is a
    // file of its own). false for a stream.
    bool same_file(const std::filesystem::path& other) const;

    class Impl;

private:
    friend class Writer;
    friend FileStats compress_file(Reader& source, const std::filesystem::path& target, Codec codec,
                                   const Options& options);
    friend FileStats expand_file(Reader& source, const std::filesystem::path& target, const Options& options);
    std::unique_ptr<Impl> m_impl;
};


// Writes a container of codec (Codec::none: plain data) from the data given
// in pieces. Nothing appears under a path until finish(): the data goes to a
// temporary file beside it, created exclusively and never through a link,
// flushed and renamed into place, replacing an existing file only with
// Options::replace (the rename itself decides). A Writer destroyed before
// finish() leaves nothing behind. A container written to a stream is spooled
// once in a temporary file, because its header holds both sizes before the
// payload; plain data to a stream is not.
class TARNZIP_API Writer {
public:
    // ErrorKind::invalid_argument for a codec this build cannot write;
    // ErrorKind::open_target when the temporary file cannot be made.
    Writer(const std::filesystem::path& file, Codec codec, const Options& options = {});
    Writer(WriteFn write, Codec codec, const Options& options = {});
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    ~Writer();

    // Takes size bytes. ErrorKind::no_memory once the data reaches 4 GiB,
    // the format's limit; ErrorKind::write when the destination fails.
    void write(const void* data, std::size_t size);

    // The file gets the permissions and times of the file source reads
    // (a Reader over a path; nothing for a stream).
    void copy_attributes(const Reader& source);

    // Completes the destination. source_size is 0; the Reader that fed the
    // Writer knows that.
    FileStats finish();

    std::uint64_t data_written() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tarnzip
