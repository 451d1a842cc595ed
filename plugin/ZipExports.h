// The plug-in's exports, with C linkage and the caller removing the
// arguments. Texts are UTF-16: wchar_t on Windows, char16_t on POSIX.
#pragma once

#include "platform/ExportCall.h"
#include "platform/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

TZ_EXPORT int TZ_EXPORT_CALL ZipFunction(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                                         const WCHAR* pszTargetPath, int nGroup, int nDays);
TZ_EXPORT int TZ_EXPORT_CALL GetZipStatus(void);
// Applies a culture ("de-DE"; null counts as empty): loads its language
// library and makes it the module's resource handle (locale/Language.h).
TZ_EXPORT void TZ_EXPORT_CALL __MesaSetLanguage__(const WCHAR* pszCulture);

#ifdef __cplusplus
}
#endif
