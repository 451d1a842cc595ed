// The plug-in's exports, with C linkage and the caller removing the
// arguments. Texts are UTF-16: wchar_t on Windows, char16_t on POSIX.
#pragma once

#include "platform/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TARNZIP_EXPORT __declspec(dllexport)
#define TARNZIP_CALL __cdecl
#else
#define TARNZIP_EXPORT __attribute__((visibility("default")))
#define TARNZIP_CALL
#endif

TARNZIP_EXPORT int TARNZIP_CALL ZipFunction(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                                            const WCHAR* pszTargetPath, int nGroup, int nDays);
TARNZIP_EXPORT int TARNZIP_CALL GetZipStatus(void);
// Applies a culture ("de-DE"; null counts as empty): loads its language
// library and makes it the module's resource handle (locale/Language.h).
TARNZIP_EXPORT void TARNZIP_CALL __MesaSetLanguage__(const WCHAR* pszCulture);

#ifdef __cplusplus
}
#endif
