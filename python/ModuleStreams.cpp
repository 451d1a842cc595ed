// Reader and Writer: the library's streams over a path or a Python file
// object, for TarnZipFile. Data moves with the interpreter released; a file
// object is called with it held again, and what it raises is raised as it
// is, not as the library's read or write failure.
#include "ModuleSupport.h"

#include <tarnzip/stream.h>

#include <cstring>
#include <memory>

namespace {

// What a file object raised, kept until the library's call returns.
class CStreamFailure {
public:
    // Within a ReadFn or WriteFn, the interpreter held: keeps the error and
    // throws for the library to pass on.
    [[noreturn]] void Keep(py::error_already_set& error)
    {
        m_error = std::move(error);
        throw std::runtime_error("the Python file object failed");
    }
    // Runs call within a ReadFn or WriteFn, the interpreter held: a Python
    // error, or one of ours for Python, is kept as Keep keeps it.
    template <class Call> auto Guard(Call&& call) -> decltype(call())
    {
        try {
            return call();
        } catch (py::error_already_set& error) {
            Keep(error);
        } catch (const py::builtin_exception& failure) {
            failure.set_error();
            py::error_already_set error;
            Keep(error);
        }
    }
    // After the library threw, the interpreter held.
    void RaiseKept()
    {
        if (m_error) {
            py::error_already_set error = std::move(*m_error);
            m_error.reset();
            throw error;
        }
    }

private:
    std::optional<py::error_already_set> m_error;
};

// Runs work released; a failure of the file object comes out as itself.
template <class Work> auto Released(CStreamFailure& failure, Work&& work)
{
    try {
        py::gil_scoped_release unlocked;
        return work();
    } catch (...) {
        // The library's own failure, or the file object's passed on.
        failure.RaiseKept();
        throw;
    }
}

bool IsPath(const py::handle& target)
{
    return py::isinstance<py::bytes>(target);
}

class CPyReader {
public:
    CPyReader(const py::object& source, bool bAllowPlain)
    {
        if (IsPath(source)) {
            const std::filesystem::path path = PathFromBytes(source);
            Released(m_failure, [&] {
                m_reader = std::make_unique<tarnzip::Reader>(path);
                return 0;
            });
        } else {
            m_file = source;
            const std::string name = py::hasattr(source, "name") ? py::str(source.attr("name")).cast<std::string>()
                                                                 : std::string();
            const bool bReadInto = py::hasattr(source, "readinto");
            tarnzip::ReadFn read = [this, bReadInto](void* pBuffer, std::size_t nSize) {
                return ReadFile(pBuffer, nSize, bReadInto);
            };
            Released(m_failure, [&] {
                m_reader = std::make_unique<tarnzip::Reader>(std::move(read), tarnzip::Options(), name);
                return 0;
            });
        }
        if (!bAllowPlain && m_reader->header().codec == tarnzip::Codec::none)
            throw tarnzip::Error(tarnzip::ErrorKind::not_container,
                                 "Not a TarnZip container: the data begins with no known magic",
                                 IsPath(source) ? std::string(py::bytes(source)) : std::string());
    }

    ~CPyReader()
    {
        // The reader may call the file object as it ends.
        py::gil_scoped_release unlocked;
        m_reader.reset();
    }

    std::size_t ReadInto(const py::handle& buffer)
    {
        Require();
        CBufferView view(buffer, true);
        return Released(m_failure, [&] { return m_reader->read(view.WritableData(), view.Size()); });
    }

    py::tuple Header()
    {
        Require();
        return HeaderTuple(m_reader->header());
    }

    void Close()
    {
        py::gil_scoped_release unlocked;
        m_reader.reset();
    }

private:
    void Require() const
    {
        if (!m_reader)
            throw py::value_error("I/O operation on closed file");
    }

    // Called by the library with the interpreter released.
    std::size_t ReadFile(void* pBuffer, std::size_t nSize, bool bReadInto)
    {
        py::gil_scoped_acquire locked;
        return m_failure.Guard([&]() -> std::size_t {
            if (bReadInto) {
                // The view over the library's buffer is released before
                // the buffer can go, even when readinto raised.
                py::memoryview view = py::memoryview::from_memory(pBuffer, (py::ssize_t)nSize, false);
                py::object done;
                try {
                    done = m_file.attr("readinto")(view);
                } catch (...) {
                    view.attr("release")();
                    throw;
                }
                view.attr("release")();
                if (done.is_none())
                    throw py::value_error("the file object has no data now (non-blocking?)");
                const std::size_t nDone = done.cast<std::size_t>();
                if (nDone > nSize)
                    throw py::value_error("readinto returned more than it was given room for");
                return nDone;
            }
            py::object piece = m_file.attr("read")(nSize);
            CBufferView view(piece);
            if (view.Size() > nSize)
                throw py::value_error("read returned more than it was asked for");
            std::memcpy(pBuffer, view.Data(), view.Size());
            return view.Size();
        });
    }

    std::unique_ptr<tarnzip::Reader> m_reader;
    py::object m_file;
    CStreamFailure m_failure;
};

class CPyWriter {
public:
    CPyWriter(const py::object& target, int nCodec, bool bExclusive)
    {
        const tarnzip::Codec codec = CodecFromInt(nCodec);
        tarnzip::Options options;
        options.replace = !bExclusive;
        if (IsPath(target)) {
            const std::filesystem::path path = PathFromBytes(target);
            Released(m_failure, [&] {
                m_writer = std::make_unique<tarnzip::Writer>(path, codec, options);
                return 0;
            });
        } else {
            m_file = target;
            tarnzip::WriteFn write = [this](const void* pData, std::size_t nSize) { WriteFile(pData, nSize); };
            Released(m_failure, [&] {
                m_writer = std::make_unique<tarnzip::Writer>(std::move(write), codec, options);
                return 0;
            });
        }
    }

    ~CPyWriter() { Abort(); }

    void Write(const py::handle& data)
    {
        Require();
        CBufferView view(data);
        Released(m_failure, [&] {
            m_writer->write(view.Data(), view.Size());
            return 0;
        });
    }

    // Completes the destination; the writer is gone after it, whole or not.
    py::tuple Close()
    {
        Require();
        std::unique_ptr<tarnzip::Writer> writer = std::move(m_writer);
        const tarnzip::FileStats stats = Released(m_failure, [&] {
            tarnzip::FileStats done = writer->finish();
            writer.reset();
            return done;
        });
        return py::make_tuple((int)stats.source_codec, stats.source_size, stats.data_size, stats.target_size);
    }

    // Leaves nothing behind.
    void Abort()
    {
        py::gil_scoped_release unlocked;
        m_writer.reset();
    }

private:
    void Require() const
    {
        if (!m_writer)
            throw py::value_error("I/O operation on closed file");
    }

    void WriteFile(const void* pData, std::size_t nSize)
    {
        py::gil_scoped_acquire locked;
        m_failure.Guard([&] {
            // A copy: the file object may keep what it is given.
            const char* pBytes = static_cast<const char*>(pData);
            std::size_t nDone = 0;
            while (nDone < nSize) {
                py::object written = m_file.attr("write")(py::bytes(pBytes + nDone, nSize - nDone));
                // A raw file may take part; a buffered one takes all and
                // may say nothing.
                const std::size_t nWritten = written.is_none() ? nSize - nDone : written.cast<std::size_t>();
                if (nWritten == 0 || nWritten > nSize - nDone)
                    throw py::value_error("the file object's write took none of the data, or more");
                nDone += nWritten;
            }
        });
    }

    std::unique_ptr<tarnzip::Writer> m_writer;
    py::object m_file;
    CStreamFailure m_failure;
};

} // namespace

void DefineStreams(py::module_& module)
{
    py::class_<CPyReader>(module, "Reader")
        .def(py::init<const py::object&, bool>(), py::arg("source"), py::arg("allow_plain"))
        .def("readinto", &CPyReader::ReadInto, py::arg("buffer"))
        .def("header", &CPyReader::Header)
        .def("close", &CPyReader::Close);
    py::class_<CPyWriter>(module, "Writer")
        .def(py::init<const py::object&, int, bool>(), py::arg("target"), py::arg("codec"), py::arg("exclusive"))
        .def("write", &CPyWriter::Write, py::arg("data"))
        .def("close", &CPyWriter::Close)
        .def("abort", &CPyWriter::Abort);
}
