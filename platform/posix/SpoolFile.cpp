#include "platform/SpoolFile.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string TempFolder()
{
    const char* psz = std::getenv("TMPDIR");
    return psz && *psz ? psz : "/tmp";
}

} // namespace

TzString CSpoolFile::Folder()
{
    return TzFromUtf8(TempFolder());
}

CSpoolFile::~CSpoolFile()
{
    if (m_hAnchor >= 0)
        ::close((int)m_hAnchor);
}

BOOL CSpoolFile::Create(CFileException* pError)
{
    const std::string folder = TempFolder();
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        // No unnamed files on this file system: a unique name, removed at once.
        std::string name = folder + "/tarnzip-spool-XXXXXX";
        fd = ::mkstemp(&name[0]);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::unlink(name.c_str());
        }
    }
    if (fd < 0) {
        if (pError)
            *pError = CFileException(CFileException::genericException, errno, nullptr);
        return FALSE;
    }
    m_hAnchor = fd;
    // Opening this name opens the file behind the descriptor, afresh.
    m_strPath = TzFromUtf8("/proc/self/fd/" + std::to_string(fd));
    return TRUE;
}
