/*
 * Blocking reads and writes on the standard streams, repeated until the whole count is done, and a
 * console test. The handle is fetched anew on each call, so none is kept or closed here.
 */
#include "platform/StdStream.h"

#include <windows.h>

namespace {

HANDLE StdHandle(TzStdStreamId nStream)
{
    return GetStdHandle(nStream == TZ_STDIN    ? STD_INPUT_HANDLE
                        : nStream == TZ_STDOUT ? STD_OUTPUT_HANDLE
                                               : STD_ERROR_HANDLE);
}

} // namespace

// Returns the bytes read, fewer than nCount only at the end of input, or -1 with the error in
// plOsError.
long TzReadStdin(void* pBuffer, UINT nCount, long* plOsError)
{
    HANDLE h = StdHandle(TZ_STDIN);
    UINT nDone = 0;
    while (nDone < nCount) {
        DWORD nGot = 0;
        if (!ReadFile(h, (char*)pBuffer + nDone, nCount - nDone, &nGot, nullptr)) {
            const DWORD nError = GetLastError();
            // A pipe whose writer has closed fails the read instead of giving zero bytes; what was
            // read before still counts.
            if (nError == ERROR_BROKEN_PIPE || nError == ERROR_HANDLE_EOF)
                break;
            *plOsError = (long)nError;
            return -1;
        }
        if (nGot == 0)
            break;
        nDone += nGot;
    }
    return (long)nDone;
}

BOOL TzWriteStdout(const void* pData, UINT nCount, long* plOsError)
{
    HANDLE h = StdHandle(TZ_STDOUT);
    UINT nDone = 0;
    while (nDone < nCount) {
        DWORD nPut = 0;
        if (!WriteFile(h, (const char*)pData + nDone, nCount - nDone, &nPut, nullptr)) {
            *plOsError = (long)GetLastError();
            return FALSE;
        }
        // If 60 of 100 bytes were taken, the next pass sends 40 from offset 60.
        nDone += nPut;
    }
    return TRUE;
}

BOOL TzIsTerminal(TzStdStreamId nStream)
{
    DWORD nMode;
    // GetConsoleMode fails for a file or pipe, so a redirected stream gives FALSE.
    return GetConsoleMode(StdHandle(nStream), &nMode) ? TRUE : FALSE;
}
