// Whether the tool's output goes to a person, and colour for it.
#pragma once

#include "platform/Types.h"

#include <cstdio>

// TRUE when the stream is a terminal (a console on Windows), not a file or
// a pipe.
BOOL TzIsTerminal(FILE* pStream);

// Readies a terminal stream for ANSI colour sequences. TRUE when they will
// show as colours: the stream is a terminal, and on Windows its console
// takes the sequences (it is told to; consoles before Windows 10 refuse).
BOOL TzEnableTerminalColour(FILE* pStream);
