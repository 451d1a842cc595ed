// The file functions: headers, and files compressed and expanded whole.
#include "ModuleSupport.h"

#include <string>

std::filesystem::path PathFromBytes(const py::bytes& path)
{
    return std::filesystem::path(std::string(path));
}

tarnzip::Codec CodecFromInt(int nCodec)
{
    switch (nCodec) {
    case (int)tarnzip::Codec::none:
    case (int)tarnzip::Codec::huffman:
    case (int)tarnzip::Codec::lzss:
    case (int)tarnzip::Codec::lzw:
        return static_cast<tarnzip::Codec>(nCodec);
    }
    throw py::value_error("no codec has the number " + std::to_string(nCodec));
}

namespace {

py::tuple HeaderTuple(const tarnzip::Header& header)
{
    return py::make_tuple((int)header.codec, header.data_size, header.payload_size, header.file_size);
}

py::tuple StatsTuple(const tarnzip::FileStats& stats)
{
    return py::make_tuple((int)stats.source_codec, stats.source_size, stats.data_size, stats.target_size);
}

py::tuple ReadHeader(const py::bytes& path)
{
    const std::filesystem::path file = PathFromBytes(path);
    tarnzip::Header header;
    {
        py::gil_scoped_release unlocked;
        header = tarnzip::read_header(file);
    }
    return HeaderTuple(header);
}

py::tuple CompressFile(const py::bytes& source, const py::bytes& target, int nCodec)
{
    const std::filesystem::path from = PathFromBytes(source), to = PathFromBytes(target);
    const tarnzip::Codec codec = CodecFromInt(nCodec);
    tarnzip::FileStats stats;
    {
        py::gil_scoped_release unlocked;
        stats = tarnzip::compress_file(from, to, codec);
    }
    return StatsTuple(stats);
}

py::tuple ExpandFile(const py::bytes& source, const py::bytes& target, unsigned nThreads)
{
    const std::filesystem::path from = PathFromBytes(source), to = PathFromBytes(target);
    tarnzip::FileStats stats;
    {
        py::gil_scoped_release unlocked;
        stats = tarnzip::expand_file(from, to, nThreads);
    }
    return StatsTuple(stats);
}

} // namespace

void DefineFileFunctions(py::module_& module)
{
    module.def("read_header", &ReadHeader, py::arg("path"));
    module.def("compress_file", &CompressFile, py::arg("source"), py::arg("target"), py::arg("codec"));
    module.def("expand_file", &ExpandFile, py::arg("source"), py::arg("target"), py::arg("threads"));
}
