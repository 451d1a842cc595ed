// The fault seam's pause at the open of one named file, which tests use to
// change a file while the thread about to open it holds nothing.
#include "TestSupport.h"

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/System.h"
#include "platform/WinThread.h"

#include <string>

namespace {

struct Opener {
    const ScratchFolder* pFolder;
    bool bOpened[2] = {false, false};
};

// Creates "a", then "b".
UINT OpenBoth(LPVOID pParam)
{
    auto* pOpener = static_cast<Opener*>(pParam);
    const char* names[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        CFile file;
        pOpener->bOpened[i] = file.Open(pOpener->pFolder->Wide(names[i]).c_str(),
                                        CFile::modeCreate | CFile::modeWrite) != FALSE;
    }
    return 0;
}

TEST(FaultPauseTest, ThePauseAtAnOpenHoldsTheOpenOfThatNameAlone)
{
    ScratchFolder folder;
    Opener opener {&folder};
    TzArmFaultPauseAtOpen(TZTEXT("b"));
    CWinThread* pThread = AfxBeginThread(OpenBoth, &opener, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    const bool bHeld = TzWaitFaultPaused(60000);
    // Held before "b" was created, "a" done.
    const bool bFirst = FileExistsUtf8(folder / "a"), bSecond = FileExistsUtf8(folder / "b");
    TzReleaseFaultPause();
    while (!pThread->HasEnded())
        TzSleep(1);
    AfxReleaseThreadObject(pThread);
    EXPECT_TRUE(bHeld);
    EXPECT_TRUE(bFirst);
    EXPECT_FALSE(bSecond);
    EXPECT_TRUE(opener.bOpened[0] && opener.bOpened[1]) << "both opens go on once released";
}

} // namespace
