// What a transcoding may replace and what a removal may delete: a file that
// takes the destination's name at the last moment, a damaged container
// source, and a source that changes or is replaced before it is removed.
#include "DestinationSupport.h"

#include "codec/ContainerCheck.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/WinThread.h"
#include "transcode/SourceRemoval.h"

#include <filesystem>
#include <functional>

namespace {

// Runs work on a thread; the next operation of nKinds is held there while
// meddle runs on this one.
void WithHeldOperation(unsigned nKinds, const std::function<void()>& work, const std::function<void()>& meddle)
{
    struct Call {
        const std::function<void()>* pWork;
    } call {&work};
    TzArmFaultPause(nKinds);
    CWinThread* pThread = AfxBeginThread(
        [](LPVOID p) -> UINT {
            (*static_cast<Call*>(p)->pWork)();
            return 0;
        },
        &call, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    const bool bHeld = TzWaitFaultPaused(60000);
    if (bHeld)
        meddle();
    TzReleaseFaultPause();
    while (!pThread->HasEnded())
        TzSleep(2);
    AfxReleaseThreadObject(pThread);
    EXPECT_TRUE(bHeld) << "the operation was reached";
}

class SafeDestinationTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

TEST_F(SafeDestinationTest, AFileThatAppearsJustBeforeTheMoveIsReplacedOnlyWhenAskedTo)
{
    const Bytes data = RepetitiveText(20000), theirs = BytesOf("written by another run");
    WriteWholeFile(folder / "src", data);
    const struct {
        TranscodeReplace nReplace;
        BOOL bOk;
        TranscodeFailure nFailure;
    } cases[] = {{TRANSCODE_NO_REPLACE, FALSE, TRANSCODE_TARGET_EXISTS}, {TRANSCODE_REPLACE, TRUE, TRANSCODE_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nReplace);
        std::filesystem::remove(folder / "dst");
        TranscodeResult result;
        BOOL bOk = FALSE;
        WithHeldOperation(
            TZ_FAULT_RENAME,
            [&] {
                bOk = TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("dst").c_str(), COMPRESS_LZW, &result, 1,
                                      c.nReplace);
            },
            [&] { WriteWholeFile(folder / "dst", theirs); });
        EXPECT_EQ(bOk, c.bOk);
        EXPECT_EQ(result.nFailure, c.nFailure);
        EXPECT_EQ(c.bOk ? ExpandedCopy(folder, "dst") : ReadWholeFile(folder / "dst"), c.bOk ? data : theirs);
        EXPECT_TRUE(TemporaryFiles(folder).empty());
        EXPECT_EQ(ReadWholeFile(folder / "src"), data);
    }
}

// Container bytes with one fault put in; the header holds the data's size
// at byte 8 and the payload's at byte 12, both little-endian.
Bytes Damaged(Bytes container, int nFault)
{
    auto add = [&](size_t nAt, int nDelta) {
        uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | container[nAt + i];
        n = (uint32_t)((int64_t)n + nDelta);
        for (int i = 0; i < 4; ++i)
            container[nAt + i] = (uint8_t)(n >> (8 * i));
    };
    switch (nFault) {
    case 1: // bytes after the payload
        container.insert(container.end(), {1, 2, 3});
        break;
    case 2: // a header that declares less data than the stream holds
        add(8, -1);
        break;
    case 3: // a header that declares a longer payload than the file holds
        add(12, 1);
        break;
    }
    return container;
}

TEST_F(SafeDestinationTest, AContainerSourceGetsTheVerdictOfTestOnTheSamePass)
{
    const Bytes data = RepetitiveText(70000);
    WriteWholeFile(folder / "plain", data);
    for (int nType : {COMPRESS_LZW, COMPRESS_LZSS, COMPRESS_HUFFMAN}) {
        ASSERT_TRUE(TranscodeFileEx(folder.Wide("plain").c_str(), folder.Wide("whole").c_str(), nType, nullptr));
        const Bytes whole = ReadWholeFile(folder / "whole");
        for (int nFault = 0; nFault <= 3; ++nFault) {
            SCOPED_TRACE("type " + std::to_string(nType) + ", fault " + std::to_string(nFault));
            WriteWholeFile(folder / "src", Damaged(whole, nFault));
            CContainerCheck test;
            test.Run(folder.Wide("src").c_str());
            EXPECT_EQ(test.m_nVerdict == CONTAINER_WHOLE, nFault == 0);
            // Expanded, and compressed anew (compress -f of a container).
            for (int nTo : {COMPRESS_NONE, COMPRESS_LZW}) {
                TranscodeResult result;
                std::filesystem::remove(folder / "out");
                // Each of these yields all of its declared data: only the
                // check tells them from a whole container.
                ASSERT_TRUE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("out").c_str(), nTo, &result));
                ASSERT_TRUE(result.bSourceChecked);
                EXPECT_EQ(result.sourceCheck.m_nVerdict, test.m_nVerdict);
                EXPECT_EQ(result.sourceCheck.m_nDetail, test.m_nDetail);
            }
        }
    }
    TranscodeResult result;
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("plain").c_str(), folder.Wide("out").c_str(), COMPRESS_NONE, &result));
    EXPECT_FALSE(result.bSourceChecked) << "a plain file has no structure to check";
}

TEST_F(SafeDestinationTest, OnlyTheFileThatWasReadIsRemoved)
{
    const Bytes data = BytesOf("the source as it was read"), other = BytesOf("another file");
    const struct {
        const char* pszName;
        std::function<void(const ScratchFolder&)> meddle; // after the read
        TranscodeRemoval nWant;
        const Bytes* pLeft; // what stays under the name; null: nothing
    } cases[] = {
        {"unchanged", [](const ScratchFolder&) {}, TRANSCODE_REMOVED, nullptr},
        {"gone", [](const ScratchFolder& f) { std::filesystem::remove(f / "src"); }, TRANSCODE_REMOVE_GONE, nullptr},
        {"grown",
         [&](const ScratchFolder& f) {
             std::FILE* p = std::fopen((f / "src").c_str(), "ab");
             std::fputs("+", p);
             std::fclose(p);
         },
         TRANSCODE_REMOVE_CHANGED, nullptr},
        {"replaced",
         [&](const ScratchFolder& f) {
             WriteWholeFile(f / "new", other);
             std::filesystem::rename(f / "new", f / "src");
         },
         TRANSCODE_REMOVE_REPLACED, &other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteWholeFile(folder / "src", data);
        TzFileInfo read;
        ASSERT_TRUE(TzGetFileInfo(folder.Wide("src").c_str(), &read, TRUE));
        c.meddle(folder);
        long lOsError;
        EXPECT_EQ(TranscodeRemoveSource(folder.Wide("src").c_str(), read, &lOsError), c.nWant);
        const bool bKept = c.pLeft || c.nWant == TRANSCODE_REMOVE_CHANGED;
        EXPECT_EQ(FileExistsUtf8(folder / "src"), bKept);
        if (bKept) {
            EXPECT_EQ(ReadWholeFile(folder / "src"), c.pLeft ? *c.pLeft : BytesOf("the source as it was read+"));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), bKept ? 1 : 0)
            << "nothing left beside it";
        std::filesystem::remove(folder / "src");
    }
}

TEST_F(SafeDestinationTest, AFileThatTakesTheSourcesNameAtTheLastMomentIsNeverRemoved)
{
    const Bytes data = BytesOf("the source as it was read"), other = BytesOf("another file");
    // Before the source is set aside, and before what was set aside is deleted.
    for (unsigned nKind : {TZ_FAULT_RENAME, TZ_FAULT_DELETE}) {
        SCOPED_TRACE(nKind);
        WriteWholeFile(folder / "src", data);
        TzFileInfo read;
        ASSERT_TRUE(TzGetFileInfo(folder.Wide("src").c_str(), &read, TRUE));
        TranscodeRemoval nRemoval = TRANSCODE_REMOVED;
        WithHeldOperation(
            nKind,
            [&] {
                long lOsError;
                nRemoval = TranscodeRemoveSource(folder.Wide("src").c_str(), read, &lOsError);
            },
            [&] {
                WriteWholeFile(folder / "new", other);
                std::filesystem::rename(folder / "new", folder / "src");
            });
        EXPECT_EQ(nRemoval, nKind == TZ_FAULT_RENAME ? TRANSCODE_REMOVE_REPLACED : TRANSCODE_REMOVED);
        EXPECT_EQ(ReadWholeFile(folder / "src"), other);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
        std::filesystem::remove(folder / "src");
    }
}

} // namespace
