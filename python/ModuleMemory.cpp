// compress and decompress: the library's memory functions on any
// C-contiguous buffer, read in place with the interpreter free meanwhile.
#include "ModuleSupport.h"

#include <vector>

CBufferView::CBufferView(py::handle object)
{
    if (PyObject_GetBuffer(object.ptr(), &m_view, PyBUF_SIMPLE) != 0)
        throw py::error_already_set();
}

CBufferView::~CBufferView()
{
    PyBuffer_Release(&m_view);
}

namespace {

py::bytes BytesOf(const std::vector<std::uint8_t>& data)
{
    return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

py::bytes Compress(py::handle data, int nCodec)
{
    const tarnzip::Codec codec = CodecFromInt(nCodec);
    CBufferView view(data);
    std::vector<std::uint8_t> out;
    {
        py::gil_scoped_release unlocked;
        out = tarnzip::encode(view.Data(), view.Size(), codec);
    }
    return BytesOf(out);
}

py::bytes Decompress(py::handle data)
{
    CBufferView view(data);
    std::vector<std::uint8_t> out;
    {
        py::gil_scoped_release unlocked;
        out = tarnzip::decode(view.Data(), view.Size());
    }
    return BytesOf(out);
}

py::tuple BufferHeader(py::handle data)
{
    CBufferView view(data);
    const tarnzip::Header header = tarnzip::read_header(view.Data(), view.Size());
    return py::make_tuple((int)header.codec, header.data_size, header.payload_size, header.file_size);
}

} // namespace

void DefineMemoryFunctions(py::module_& module)
{
    module.def("compress", &Compress, py::arg("data"), py::arg("codec"));
    module.def("decompress", &Decompress, py::arg("data"));
    module.def("buffer_header", &BufferHeader, py::arg("data"));
}
