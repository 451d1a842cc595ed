// TzListFolder: the regular files of one folder with their sizes, in one
// read of the folder, for views of a whole folder that must not open each
// file.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

struct TzFolderEntry {
    TzString strName; // without the folder
    uint64_t nSize = 0;
    UINT nKind = 0; // TzListNotFiles: TZ_FILE_LINK or TZ_FILE_OTHER (platform/File.h)
};

// Decides from the name alone whether an entry is wanted, before anything
// more is asked of the system about it.
typedef bool (*TZ_FOLDER_FILTER)(const WCHAR* pszName, void* pContext);

// Every regular file of the folder that pfnWanted accepts (all of them
// without one), in no particular order, named as CFileSearch names them.
// FALSE when the folder cannot be read.
//
// Windows has the sizes from the folder read itself; POSIX asks for each
// wanted entry's size (and, for a link, what it points at) once.
BOOL TzListFolder(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted = nullptr,
                  void* pContext = nullptr);

// What TzListFolder leaves out, folders aside: every link (not followed,
// wherever it points) and every pipe, device or socket of the folder that
// pfnWanted accepts, each described by itself, so that a view can report
// them rather than pass them over. FALSE when the folder cannot be read.
BOOL TzListNotFiles(const WCHAR* pszFolder, std::vector<TzFolderEntry>* pEntries, TZ_FOLDER_FILTER pfnWanted = nullptr,
                    void* pContext = nullptr);
