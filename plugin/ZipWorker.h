// The job's worker: what runs on the module object's worker thread.
#pragma once

#include "platform/Types.h"

class CTarnZipApp;

// The worker thread's procedure; pParam is the module object. It stores the
// status the job ends with in the object.
UINT ZipWorkerProc(LPVOID pParam);
// Runs the job of the record and returns the status it ends with.
int RunZipJob(CTarnZipApp& app);
