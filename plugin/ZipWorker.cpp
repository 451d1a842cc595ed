#include "plugin/ZipWorker.h"

#include "codec/CompressionTypes.h"
#include "history/HistoryJobs.h"
#include "plugin/JobMessages.h"
#include "plugin/TarnZipApp.h"
#include "platform/ModuleState.h"

static_assert(ZIP_PATH_CHARS == HISTORY_PATH_CHARS && ZIP_DATE_CHARS == HISTORY_DATE_CHARS,
              "the tool's history jobs take the limits of the plug-in's record");

// The batch jobs see the record through a view; the folder separator they
// add lands in m_szPath itself.
static HistoryJobRecord HistoryJobOf(CTarnZipApp& app)
{
    HistoryJobRecord job;
    job.pszPath = app.m_szPath;
    job.nPathChars = ZIP_PATH_CHARS;
    job.pszStartDate = app.m_szStartDate;
    job.nGroup = app.m_nGroup;
    job.nDays = app.m_nDays;
    return job;
}

static int StatusOf(HistoryJobResult nResult)
{
    return nResult == HISTORY_JOB_STOPPED ? ZIP_STATUS_STOPPED : ZIP_STATUS_DONE;
}

int RunZipJob(CTarnZipApp& app)
{
    CJobMessages messages;
    const bool bBatch = app.m_nMode == ZIP_MODE_BATCH;
    switch (app.m_nOperation) {
    case ZIP_OP_COMPRESS:
        if (bBatch) {
            HistoryJobRecord job = HistoryJobOf(app);
            return StatusOf(CompressAgedHistory(job, &messages));
        }
        TranscodeFile(app.m_szPath, app.m_szTargetPath, COMPRESS_LZW);
        return ZIP_STATUS_DONE;
    case ZIP_OP_DECOMPRESS:
        if (bBatch) {
            HistoryJobRecord job = HistoryJobOf(app);
            return StatusOf(DecompressHistoryRange(job, &messages));
        }
        TranscodeFile(app.m_szPath, app.m_szTargetPath, COMPRESS_NONE);
        return ZIP_STATUS_DONE;
    default:
        return ZIP_STATUS_DONE;
    }
}

UINT ZipWorkerProc(LPVOID pParam)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CTarnZipApp& app = *static_cast<CTarnZipApp*>(pParam);
    int nResult = ZIP_STATUS_DONE;
    try {
        nResult = RunZipJob(app);
    } catch (...) {
        // Nothing may reach the host's process. A single-file job ends
        // with 2 like every other of its failures; a batch job stopped.
        nResult = app.m_nMode == ZIP_MODE_BATCH ? ZIP_STATUS_STOPPED : ZIP_STATUS_DONE;
    }
    app.SetStatus(nResult);
    return 0;
}
