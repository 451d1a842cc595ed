// The standard streams of a program, as raw bytes (never translated, also on
// Windows), and whether one of them is a terminal.
#pragma once

#include "platform/Types.h"

enum TzStdStreamId { TZ_STDIN = 0, TZ_STDOUT = 1, TZ_STDERR = 2 };

// Up to nCount bytes of standard input, fewer only at its end. -1 on an
// error, with the system's error number in *plOsError.
long TzReadStdin(void* pBuffer, UINT nCount, long* plOsError);
// All nCount bytes to standard output; FALSE on an error (a closed pipe
// included), with the system's error number in *plOsError.
BOOL TzWriteStdout(const void* pData, UINT nCount, long* plOsError);
BOOL TzIsTerminal(TzStdStreamId nStream);
