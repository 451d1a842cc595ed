// tarnzip::Error into the exceptions of the package. The hierarchy is
// defined in Python (tarnzip/_errors.py); here its factory is handed the
// error's parts.
#include "ModuleSupport.h"

namespace {

const char* KindName(tarnzip::ErrorKind kind)
{
    switch (kind) {
    case tarnzip::ErrorKind::invalid_argument:
        return "invalid_argument";
    case tarnzip::ErrorKind::open_source:
        return "open_source";
    case tarnzip::ErrorKind::open_target:
        return "open_target";
    case tarnzip::ErrorKind::read:
        return "read";
    case tarnzip::ErrorKind::write:
        return "write";
    case tarnzip::ErrorKind::no_memory:
        return "no_memory";
    case tarnzip::ErrorKind::exists:
        return "exists";
    case tarnzip::ErrorKind::stopped:
        return "stopped";
    case tarnzip::ErrorKind::changed:
        return "changed";
    case tarnzip::ErrorKind::remove:
        return "remove";
    case tarnzip::ErrorKind::not_container:
        return "not_container";
    }
    return "unknown";
}

void SetPythonError(const tarnzip::Error& error)
{
    py::object factory = py::module_::import("tarnzip._errors").attr("from_library");
    py::object exception = factory(KindName(error.kind()), py::bytes(error.what()), py::bytes(error.path()),
                                   error.os_error());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
}

} // namespace

void RegisterErrorTranslation()
{
    py::register_exception_translator([](std::exception_ptr pError) {
        try {
            if (pError)
                std::rethrow_exception(pError);
        } catch (const tarnzip::Error& error) {
            try {
                SetPythonError(error);
            } catch (py::error_already_set& failure) {
                // The factory itself failed (the interpreter is ending, or
                // memory ran out): that failure is raised instead.
                failure.restore();
            }
        }
    });
}
