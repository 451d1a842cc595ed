// _tarnzip: the compiled half of the tarnzip package. It passes calls to
// the public library and hands back plain Python values; the package
// (tarnzip/) gives them their classes, names and checks.
#include "ModuleSupport.h"

PYBIND11_MODULE(_tarnzip, module)
{
    module.doc() = "The compiled half of the tarnzip package; use the package, not this module.";
    RegisterErrorTranslation();
    DefineMemoryFunctions(module);
    DefineFileFunctions(module);
    DefineStreams(module);
    DefineHistory(module);
}
