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

// Declares the module's one application object so that it is constructed
// before every static initialiser of no priority, whatever the order of the
// objects in the link: `CMyApp theApp AFX_APP_OBJECT;`. The module's start
// on POSIX is such an initialiser (a constructor function), and it must
// find the application constructed. What the start reaches besides the
// object is constant-initialised (locks included, platform/CriticalSection.h)
// and does not depend on that order either. On Windows DllMain comes after
// all static construction anyway; the priority does no harm there.
#define AFX_APP_OBJECT __attribute__((init_priority(AFX_APP_INIT_PRIORITY)))
// Above 101, which the Windows module entry takes for an object that has to
// outlive all others.
#define AFX_APP_INIT_PRIORITY 200
