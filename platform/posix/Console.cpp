/*
 * Treats a stream as able to show colour exactly when it is a terminal.
 */
#include "platform/Console.h"

#include <unistd.h>

BOOL TzIsTerminal(FILE* pStream)
{
    return ::isatty(::fileno(pStream)) ? TRUE : FALSE;
}

BOOL TzEnableTerminalColour(FILE* pStream)
{
    return TzIsTerminal(pStream);
}
