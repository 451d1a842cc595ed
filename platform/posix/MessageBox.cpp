/*
 * Delivers message text to a registered sink, or to stderr when there is none. One lock keeps the
 * sink and its context paired and stays held during the call, so a sink must not call either
 * function itself.
 */
#include "platform/MessageBox.h"

#include "platform/Text.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_sinkLock;
AFX_MESSAGE_SINK g_pfnSink = nullptr;
void* g_pSinkContext = nullptr;
} // namespace

void AfxSetMessageSink(AFX_MESSAGE_SINK pfnSink, void* pContext)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_pfnSink = pfnSink;
    g_pSinkContext = pContext;
}

int AfxMessageBox(const WCHAR* pszText, UINT, UINT)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (g_pfnSink) {
        g_pfnSink(pszText, g_pSinkContext);
    } else {
        std::fprintf(stderr, "TarnZip: %s\n", TzToUtf8(pszText).c_str());
        std::fflush(stderr);
    }
    return 1; // IDOK
}
