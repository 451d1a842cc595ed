// How a module's C exports are declared: made visible outside the module,
// and called with the caller removing the arguments.
#pragma once

#if defined(_WIN32)
#define TZ_EXPORT __declspec(dllexport)
#define TZ_EXPORT_CALL __cdecl
#else
#define TZ_EXPORT __attribute__((visibility("default")))
#define TZ_EXPORT_CALL
#endif
