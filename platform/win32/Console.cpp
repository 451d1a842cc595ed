#include "platform/Console.h"

#include <io.h>

BOOL TzIsTerminal(FILE* pStream)
{
    // A console handle answers GetConsoleMode; _isatty also says yes for
    // the NUL device.
    HANDLE hStream = (HANDLE)_get_osfhandle(_fileno(pStream));
    DWORD dwMode;
    return hStream != INVALID_HANDLE_VALUE && GetConsoleMode(hStream, &dwMode);
}
