// CWinApp: the module's one application object. Its constructor registers
// it, so that the module's entry (DllMain on Windows, the shared library's
// constructor on POSIX) can run InitInstance and ExitInstance on it.
#pragma once

#include "platform/Types.h"

class CWinApp {
public:
    explicit CWinApp(const WCHAR* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // The module's own handle; null when the code is linked into a program
    // instead of loaded as a library.
    HINSTANCE m_hInstance = nullptr;
};

// The application object of this module, or null before it is constructed.
CWinApp* AfxGetApp();
