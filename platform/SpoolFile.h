// CSpoolFile: a temporary file for data that has to wait, in the user's
// temporary folder ($TMPDIR, else /tmp; on Windows the system's temporary
// folder). It is gone when the object is, and even a killed process leaves
// nothing behind: on POSIX its name is removed the moment it is created, and
// the file lives on only through a descriptor the object holds; on Windows
// the object holds a handle that deletes it as the last handle closes.
//
// The file is reached by GetPath, with CFile and CFile::shareDelete, one open
// at a time; on POSIX that path names the held descriptor.
#pragma once

#include "platform/File.h"

class CSpoolFile {
public:
    CSpoolFile() = default;
    ~CSpoolFile();
    CSpoolFile(const CSpoolFile&) = delete;
    CSpoolFile& operator=(const CSpoolFile&) = delete;

    // Creates the empty file. FALSE with the system's error in *pError.
    BOOL Create(CFileException* pError = nullptr);
    const WCHAR* GetPath() const { return m_strPath.c_str(); }
    // The folder spool files go to, for messages about them.
    static TzString Folder();

private:
    TzString m_strPath;
    intptr_t m_hAnchor = -1; // the descriptor (POSIX) or handle (Windows) that keeps the file
};
