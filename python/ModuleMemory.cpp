// compress and decompress: the library's memory functions on any
// C-contiguous buffer, read in place with the interpreter free meanwhile.
#include "ModuleSupport.h"

#include <algorithm>
#include <vector>

CBufferView::CBufferView(py::handle object, bool bWritable)
{
    if (PyObject_GetBuffer(object.ptr(), &m_view, bWritable ? PyBUF_WRITABLE : PyBUF_SIMPLE) != 0)
        throw py::error_already_set();
}

CBufferView::~CBufferView()
{
    PyBuffer_Release(&m_view);
}

namespace {

// decompress gives the bytes object the header's size at once, and the
// library decodes into it. The size is only the header's claim, so it is
// believed up to this much, or a multiple of the input; beyond that the
// output grows with what the payload really yields.
constexpr std::uint64_t TRUSTED_DATA_SIZE = 64ull << 20;
constexpr std::uint64_t TRUSTED_RATIO = 16;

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
    const tarnzip::Header header = tarnzip::read_header(view.Data(), view.Size());
    if (header.codec != tarnzip::Codec::none &&
        header.data_size <= std::max<std::uint64_t>(TRUSTED_DATA_SIZE, TRUSTED_RATIO * view.Size())) {
        PyObject* pOut = PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)header.data_size);
        if (!pOut)
            throw py::error_already_set();
        py::bytes out = py::reinterpret_steal<py::bytes>(pOut);
        std::size_t nDone;
        {
            py::gil_scoped_release unlocked;
            nDone = tarnzip::decode(view.Data(), view.Size(), PyBytes_AS_STRING(pOut), (std::size_t)header.data_size);
        }
        if (nDone != header.data_size) {
            // Only when the data is shorter than its header claims, which
            // decode reports as damage before this.
            return py::bytes(PyBytes_AS_STRING(pOut), nDone);
        }
        return out;
    }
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
    return HeaderTuple(tarnzip::read_header(view.Data(), view.Size()));
}

} // namespace

void DefineMemoryFunctions(py::module_& module)
{
    module.def("compress", &Compress, py::arg("data"), py::arg("codec"));
    module.def("decompress", &Decompress, py::arg("data"));
    module.def("buffer_header", &BufferHeader, py::arg("data"));
}
