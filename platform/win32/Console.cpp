/*
 * Tells whether a C stream leads to a console and turns on the console's handling of escape
 * sequences. Both functions ask one helper, which yields the handle with its current mode, or null
 * for a file or pipe.
 */
#include "platform/Console.h"

#include <io.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// A console handle answers GetConsoleMode; _isatty also says yes for the
// NUL device.
HANDLE ConsoleOf(FILE* pStream, DWORD* pdwMode)
{
    HANDLE hStream = (HANDLE)_get_osfhandle(_fileno(pStream));
    return hStream != INVALID_HANDLE_VALUE && GetConsoleMode(hStream, pdwMode) ? hStream : nullptr;
}

} // namespace

BOOL TzIsTerminal(FILE* pStream)
{
    DWORD dwMode;
    return ConsoleOf(pStream, &dwMode) != nullptr;
}

BOOL TzEnableTerminalColour(FILE* pStream)
{
    DWORD dwMode;
    HANDLE hConsole = ConsoleOf(pStream, &dwMode);
    if (!hConsole)
        return FALSE;
    // The flag is added to the mode just read, so the other settings survive. A console that does
    // not know the flag refuses it, and the result is FALSE.
    return (dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(hConsole, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}
