// CSpoolFile: a temporary file for data that has to wait, in the user's
// temporary folder ($TMPDIR, else /tmp; on Windows the system's temporary
// folder). It is gone when the object is: on POSIX its name is removed the
// moment it is created, and the file lives on only through a descriptor the
// object holds, so even a killed process leaves nothing behind.
//
// The file is reached by GetPath, with CFile, one open at a time (every open
// is exclusive on Windows); on POSIX that path names the held descriptor.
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
    intptr_t m_hAnchor = -1; // POSIX: the descriptor that keeps the file
};
