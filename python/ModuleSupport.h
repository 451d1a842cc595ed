// What the parts of the Python module share: buffers, paths, codecs and the
// translation of the library's errors.
#pragma once

#include <tarnzip/tarnzip.h>

#include <pybind11/pybind11.h>

#include <filesystem>

namespace py = pybind11;

// A Python object's bytes, held for as long as the view lives: any
// C-contiguous buffer, refused as the standard modules refuse others
// (TypeError for an object without the buffer protocol, BufferError for a
// buffer that is not contiguous).
class CBufferView {
public:
    explicit CBufferView(py::handle object);
    ~CBufferView();
    CBufferView(const CBufferView&) = delete;
    CBufferView& operator=(const CBufferView&) = delete;

    const void* Data() const { return m_view.buf; }
    std::size_t Size() const { return (std::size_t)m_view.len; }

private:
    Py_buffer m_view;
};

// The package passes every path as the file system's bytes (os.fsencode).
std::filesystem::path PathFromBytes(const py::bytes& path);

// A codec number of the Python side (the C++ enumeration's values).
tarnzip::Codec CodecFromInt(int nCodec);

// Installs the translator of tarnzip::Error into the package's exceptions
// (tarnzip._errors builds them).
void RegisterErrorTranslation();

void DefineMemoryFunctions(py::module_& module);
void DefineFileFunctions(py::module_& module);
