#include "transcode/TranscodeControl.h"

#include "transcode/JobStop.h"
#include "transcode/TranscodeProgress.h"

bool CTranscodeControl::IsStopRequested() const
{
    return IsJobStopRequested() != FALSE;
}

void CTranscodeControl::OnProgress(uint64_t nDone, uint64_t nTotal)
{
    ReportTranscodeProgress(nDone, nTotal);
}

namespace {
// No state: one object serves every thread, reached without a guard.
CTranscodeControl g_processControl;
} // namespace

CTranscodeControl& ProcessTranscodeControl()
{
    return g_processControl;
}
