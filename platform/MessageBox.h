// AfxMessageBox: how the plug-in tells the user of a failure.
//
// On Windows it is a real message box. On POSIX the text goes to stderr.
// A sink, when installed, receives every text instead: tests capture the
// messages with it, and the command-line tool turns them into its own error
// lines. A message never blocks while a sink is installed.
#pragma once

#include "platform/Types.h"

int AfxMessageBox(const WCHAR* pszText, UINT nType = MB_OK, UINT nIDHelp = 0);

typedef void (*AFX_MESSAGE_SINK)(const WCHAR* pszText, void* pContext);
// Installs a sink (null restores the platform's own display); returns nothing,
// the previous sink is replaced. Safe to call while messages are shown.
void AfxSetMessageSink(AFX_MESSAGE_SINK pfnSink, void* pContext);
