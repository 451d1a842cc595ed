// The file functions: headers, checks, and files compressed and expanded
// whole.
#include "ModuleSupport.h"

#include <string>

// The path arrives as bytes, so on POSIX a file name that is not valid UTF-8 reaches the file
// system unchanged. Reading a py::bytes needs the GIL, so callers convert their paths before they
// release it.
std::filesystem::path PathFromBytes(const py::bytes& path)
{
    return std::filesystem::path(std::string(path));
}

tarnzip::Codec CodecFromInt(int nCodec)
{
    // The number is matched before the cast, so only a named codec gets past this point. Any other
    // int raises ValueError, and CompressFile then fails before it has touched either file.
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

py::str DecodedText(const std::string& text, const char* pszErrors)
{
    // The decoder returns a new reference, which reinterpret_steal takes over without counting it
    // again. On null the Python error is already set, and error_already_set carries it up.
    PyObject* pText = PyUnicode_DecodeUTF8(text.data(), (Py_ssize_t)text.size(), pszErrors);
    if (!pText)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(pText);
}

} // namespace

// For names that may be used to open a file again. A byte that is not UTF-8, say a lone 0xE9,
// becomes the surrogate U+DCE9, which Python can encode back to the same byte.
py::str NameText(const std::string& text)
{
    return DecodedText(text, "surrogateescape");
}

// For text that is only shown. A lone 0xE9 becomes the four characters \xe9, which print anywhere
// but cannot be told from the same characters in the original text.
py::str MessageText(const std::string& text)
{
    return DecodedText(text, "backslashreplace");
}

// The values are told apart by position alone, so the order is a contract with the Python side.
// The same holds for StatsTuple.
py::tuple HeaderTuple(const tarnzip::Header& header)
{
    return py::make_tuple((int)header.codec, header.data_size, header.payload_size, header.file_size);
}

namespace {

const char* VerdictName(tarnzip::Verdict verdict)
{
    switch (verdict) {
    case tarnzip::Verdict::whole:
        return "whole";
    case tarnzip::Verdict::not_container:
        return "not_container";
    case tarnzip::Verdict::unreadable:
        return "unreadable";
    case tarnzip::Verdict::header_cut:
        return "header_cut";
    case tarnzip::Verdict::header_empty:
        return "header_empty";
    case tarnzip::Verdict::payload_short:
        return "payload_short";
    case tarnzip::Verdict::payload_long:
        return "payload_long";
    case tarnzip::Verdict::data_short:
        return "data_short";
    case tarnzip::Verdict::data_past_payload:
        return "data_past_payload";
    case tarnzip::Verdict::data_long:
        return "data_long";
    case tarnzip::Verdict::end_misplaced:
        return "end_misplaced";
    case tarnzip::Verdict::no_memory:
        return "no_memory";
    }
    // Reached only by a value outside the enumerators. It reads as a failed check, never as
    // "whole".
    return "unreadable";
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
        // Other Python threads run while the file is read. The inner block takes the GIL back at
        // its end, also when read_header throws, before the tuple is built or the error is
        // translated.
        py::gil_scoped_release unlocked;
        header = tarnzip::read_header(file);
    }
    return HeaderTuple(header);
}

py::dict Check(const py::bytes& path, const py::dict& options)
{
    const std::filesystem::path file = PathFromBytes(path);
    CPythonCall call(options);
    tarnzip::CheckResult result;
    // The library's result is stored in a plain C++ local from within the call. Python objects are
    // made from it only after Run has returned.
    call.Run([&] { result = tarnzip::check(file, call.Options()); });
    return CheckDict(result);
}

py::tuple CompressFile(const py::bytes& source, const py::bytes& target, int nCodec, const py::dict& options)
{
    const std::filesystem::path from = PathFromBytes(source), to = PathFromBytes(target);
    const tarnzip::Codec codec = CodecFromInt(nCodec);
    CPythonCall call(options);
    tarnzip::FileStats stats;
    call.Run([&] { stats = tarnzip::compress_file(from, to, codec, call.Options()); });
    return StatsTuple(stats);
}

py::tuple ExpandFile(const py::bytes& source, const py::bytes& target, const py::dict& options)
{
    const std::filesystem::path from = PathFromBytes(source), to = PathFromBytes(target);
    CPythonCall call(options);
    tarnzip::FileStats stats;
    call.Run([&] { stats = tarnzip::expand_file(from, to, call.Options()); });
    return StatsTuple(stats);
}

} // namespace

// Also used for the "check" entry of VerifyDict, so both places give the same keys.
py::dict CheckDict(const tarnzip::CheckResult& result)
{
    py::dict values;
    values["verdict"] = VerdictName(result.verdict);
    values["codec"] = (int)result.codec;
    values["file_size"] = result.file_size;
    values["data_size"] = result.data_size;
    values["payload_size"] = result.payload_size;
    values["data_read"] = result.data_read;
    values["detail"] = result.detail;
    values["os_error"] = result.os_error;
    values["reason"] = MessageText(result.reason);
    return values;
}

void DefineFileFunctions(py::module_& module)
{
    // None of the arguments has a default: the Python caller passes each one, the options dict
    // included.
    module.def("read_header", &ReadHeader, py::arg("path"));
    module.def("check", &Check, py::arg("path"), py::arg("options"));
    module.def("compress_file", &CompressFile, py::arg("source"), py::arg("target"), py::arg("codec"),
               py::arg("options"));
    module.def("expand_file", &ExpandFile, py::arg("source"), py::arg("target"), py::arg("options"));
}
