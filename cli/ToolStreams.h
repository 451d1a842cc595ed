// Standard input and output as the library's streams: raw bytes, and a
// failure thrown as the library's Error with the system's reason.
#pragma once

#include <tarnzip/stream.h>

tarnzip::ReadFn StdinReader();
tarnzip::WriteFn StdoutWriter();
