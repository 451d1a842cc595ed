// Whether the tool's output goes to a person.
#pragma once

#include "platform/Types.h"

#include <cstdio>

// TRUE when the stream is a terminal (a console on Windows), not a file or
// a pipe.
BOOL TzIsTerminal(FILE* pStream);
