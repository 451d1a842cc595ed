// What the parts of the Python module share: buffers, paths, codecs and the
// translation of the library's errors.
#pragma once

#include <tarnzip/tarnzip.h>

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace py = pybind11;

// A Python object's bytes, held for as long as the view lives: any
// C-contiguous buffer, refused as the standard modules refuse others
// (TypeError for an object without the buffer protocol, BufferError for a
// buffer that is not contiguous).
class CBufferView {
public:
    // bWritable: a buffer to fill (readinto), refused when read-only.
    explicit CBufferView(py::handle object, bool bWritable = false);
    ~CBufferView();
    CBufferView(const CBufferView&) = delete;
    CBufferView& operator=(const CBufferView&) = delete;

    const void* Data() const { return m_view.buf; }
    void* WritableData() const { return m_view.buf; }
    std::size_t Size() const { return (std::size_t)m_view.len; }

private:
    Py_buffer m_view;
};

// One library call made from Python: its Options, with the progress and the
// stop that Python sees. The call runs on a thread of its own while the
// calling thread, the interpreter released, waits for it; whatever the
// library reports, from whichever of its threads, is handed to the calling
// thread, which takes the interpreter only to check for signals (on the
// main thread: Ctrl-C stops the call through the stop token) and to call
// the Python callbacks, in the order the reports came. A Python exception
// raised there (the KeyboardInterrupt, or a callback's own) stops the call
// and is raised when it returns, in place of the library's "stopped".
class CPythonCall {
public:
    // options: a dict with any of "progress" (callable or None), "threads",
    // "replace", "remove_source", "dry_run". Made with the interpreter held.
    explicit CPythonCall(const py::dict& options);
    ~CPythonCall();
    CPythonCall(const CPythonCall&) = delete;
    CPythonCall& operator=(const CPythonCall&) = delete;

    tarnzip::Options& Options() { return m_options; }

    // Runs work as above, then raises what Python raised meanwhile, or
    // else what work threw. Called with the interpreter held.
    void Run(const std::function<void()>& work);

    // From a library callback, on any thread: fn is called on the calling
    // thread with the interpreter held. fn must own what it uses.
    void Post(std::function<void()> fn);

private:
    void OnProgress(std::uint64_t nDone, std::uint64_t nTotal);
    // With the interpreter held, on the calling thread.
    void Deliver(std::deque<std::function<void()>>& posted, bool bProgress, std::uint64_t nDone, std::uint64_t nTotal);
    void Fail(py::error_already_set& error);

    tarnzip::Options m_options;
    py::object m_progress;
    std::optional<py::error_already_set> m_error;
    std::atomic<bool> m_bFailed {false};
    bool m_bMainThread = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
    bool m_bProgress = false;
    std::uint64_t m_nDone = 0, m_nTotal = 0;
    bool m_bFinished = false;
};

// The package passes every path as the file system's bytes (os.fsencode).
std::filesystem::path PathFromBytes(const py::bytes& path);

// A codec number of the Python side (the C++ enumeration's values).
tarnzip::Codec CodecFromInt(int nCodec);

// Installs the translator of tarnzip::Error into the package's exceptions
// (tarnzip._errors builds them).
void RegisterErrorTranslation();

// Text of the library (UTF-8) for Python: a name as os.fsdecode gives it
// (bytes that are not UTF-8 kept as surrogates), a message with such bytes
// shown as \xNN.
py::str NameText(const std::string& text);
py::str MessageText(const std::string& text);

// A CheckResult as a dict of plain values.
py::dict CheckDict(const tarnzip::CheckResult& result);
py::tuple HeaderTuple(const tarnzip::Header& header);

void DefineMemoryFunctions(py::module_& module);
void DefineFileFunctions(py::module_& module);
void DefineStreams(py::module_& module);
void DefineHistory(py::module_& module);
