#include "platform/PendingFile.h"

namespace {

BOOL WINAPI OnConsoleBreak(DWORD dwEvent)
{
    TzRemovePendingFiles();
    TzWriteEndingText();
    // As a POSIX shell reports SIGINT and SIGTERM.
    ExitProcess(dwEvent == CTRL_C_EVENT ? 130 : 143);
    return TRUE;
}

} // namespace

void TzRemovePendingFilesOnSignals()
{
    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

CPendingFileCreation::CPendingFileCreation() = default;
CPendingFileCreation::~CPendingFileCreation() = default;
