// Another program holding a history file open, as a viewer of the host's
// records does: HistoryHolderProgram FILE READY GO opens FILE for reading,
// sharing everything (a plain deletion would then succeed), creates READY,
// and closes FILE and ends once GO exists (or after a minute).
#include <windows.h>

int wmain(int nArgs, wchar_t** ppszArgs)
{
    if (nArgs != 4)
        return 2;
    HANDLE hFile = CreateFileW(ppszArgs[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return 3;
    HANDLE hReady = CreateFileW(ppszArgs[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (hReady == INVALID_HANDLE_VALUE)
        return 4;
    CloseHandle(hReady);
    for (int i = 0; i < 60000 / 5 && GetFileAttributesW(ppszArgs[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(5);
    CloseHandle(hFile);
    return 0;
}
