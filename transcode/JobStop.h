// A request that the running job stop at its next safe point: between two
// blocks of a file (TranscodeFileEx) and between two files of a batch job.
// A job stopped there leaves no partial file under a final name and deletes
// no history file whose compressed copy is not complete.
//
// CTarnZipApp::ExitInstance makes the request where the platform cannot end
// the worker thread at once; each new job clears it. Reading it takes no
// lock and never enters the dynamic linker.
#pragma once

#include "platform/Types.h"

void RequestJobStop();
void ClearJobStop();
BOOL IsJobStopRequested();
