/*
 * Moves whole buffers through descriptors 0 and 1, looping because a pipe or terminal may take or
 * give less than was asked. A call interrupted by a signal is repeated; other errors go to
 * *plOsError, which stays untouched on success.
 */
#include "platform/StdStream.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

long TzReadStdin(void* pBuffer, UINT nCount, long* plOsError)
{
    UINT nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::read(0, (char*)pBuffer + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *plOsError = errno;
            return -1;
        }
        // End of input: the caller sees it as a count below nCount, or 0.
        if (n == 0)
            break;
        nDone += (UINT)n;
    }
    return (long)nDone;
}

BOOL TzWriteStdout(const void* pData, UINT nCount, long* plOsError)
{
    // A closed pipe is an error to report, not a signal that ends the
    // program before it can clean up.
    static const bool s_bIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)s_bIgnored;
    UINT nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::write(1, (const char*)pData + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *plOsError = errno;
            return FALSE;
        }
        nDone += (UINT)n;
    }
    return TRUE;
}

BOOL TzIsTerminal(TzStdStreamId nStream)
{
    // The stream id serves as the descriptor number, so its values must stay equal to those
    // numbers.
    return ::isatty((int)nStream) ? TRUE : FALSE;
}
