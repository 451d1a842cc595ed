#include "plugin/JobMessages.h"

#include "platform/MessageBox.h"
#include "transcode/Transcode.h"

static void ShowFailure(const TranscodeResult& result)
{
    if (result.nFailure != TRANSCODE_STOPPED)
        AfxMessageBox(TranscodeMessage(result.nFailure), MB_OK, 0);
}

BOOL TranscodeFile(const WCHAR* pszSource, const WCHAR* pszTarget, int nType)
{
    TranscodeResult result;
    if (TranscodeFileEx(pszSource, pszTarget, nType, &result))
        return TRUE;
    ShowFailure(result);
    return FALSE;
}

// Files kept because another holds them, or beside an archive that may not
// be replaced, lost nothing and need nobody: a box would halt a nightly job
// at its first such file.
static bool IsQuietKeep(HistoryKeepReason nKeep)
{
    switch (nKeep) {
    case HISTORY_KEEP_ARCHIVE_MORE:
    case HISTORY_KEEP_ARCHIVE_OTHER:
    case HISTORY_KEEP_ARCHIVE_DAMAGED:
    case HISTORY_KEEP_ARCHIVE_CHANGED:
    case HISTORY_KEEP_IN_USE:
    case HISTORY_KEEP_MOVED:
        return true;
    default:
        return false;
    }
}

void CJobMessages::OnFile(const HistoryFileEvent& event)
{
    if (event.nOutcome == HISTORY_FAILED && IsQuietKeep(event.nKeep))
        return;
    if (event.nOutcome == HISTORY_FAILED && event.nKeep != HISTORY_KEEP_NONE)
        AfxMessageBox(HistoryKeepText(event.nKeep), MB_OK, 0);
    else if (event.nOutcome == HISTORY_FAILED && event.pResult)
        ShowFailure(*event.pResult);
}

// The reasons a batch job stops are told by its status alone.
void CJobMessages::OnStop(HistoryStopReason, const WCHAR*) {}
