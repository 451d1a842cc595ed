// The file of the module we are, as the loader named it at load time.
//
// A library opened by a relative path keeps that path as its name, and the
// folder it names is the one of the moment it was loaded: once the host
// changes its working folder, the name points elsewhere. So the module's
// start makes it absolute at once and TzGetModuleFileName answers from it.
#pragma once

#include "platform/Types.h"

// Records hModule's file from the loader's name for it. Called at load,
// while the working folder is still the one a relative name refers to; the
// file name itself is kept as the loader has it (a link stays a link), its
// folder is resolved. FALSE when the folder cannot be resolved.
BOOL TzRememberModuleFile(HMODULE hModule, const char* pszLoaderName);
