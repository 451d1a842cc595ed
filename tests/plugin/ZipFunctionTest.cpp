// The exports and the job record: status, refusals and the worker thread.
// Each test starts from the module as it is after loading.
#include "TestSupport.h"

#include "plugin/TarnZipApp.h"
#include "plugin/ZipExports.h"
#include "platform/FaultInjection.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class ZipFunctionTest : public ::testing::Test {
protected:
    // What an unload does: the last job's thread is disposed of and the
    // status is idle again.
    void SetUp() override
    {
        // A job must have ended before ExitInstance disposes of its thread. A failed assertion
        // here also keeps the test body from running.
        ASSERT_NE(WaitForZipJob(), ZIP_STATUS_RUNNING);
        theApp.ExitInstance();
    }
    void TearDown() override
    {
        // The release comes first: a test that fails while its job is paused would otherwise leave
        // the wait below without an end.
        TzReleaseFaultPause();
        WaitForZipJob();
    }
    // Fixture members are destroyed after TearDown, so the job has ended before the folder and the
    // message capture go.
    ScratchFolder folder;
    MessageCapture messages;
};

TEST_F(ZipFunctionTest, IdleBeforeAnyJob)
{
    EXPECT_EQ(GetZipStatus(), ZIP_STATUS_IDLE);
}

TEST_F(ZipFunctionTest, SingleFileJobsRunOnTheWorkerAndEndWithStatus2)
{
    Bytes data = RepetitiveText(300000);
    WriteWholeFile(folder / "src", data);
    TzString src = folder.Wide("src"), packed = folder.Wide("packed"), back = folder.Wide("back");
    ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, 0, nullptr, src.c_str(), packed.c_str(), -1, 0), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    ASSERT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, 1, nullptr, packed.c_str(), back.c_str(), -1, 0), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    EXPECT_EQ(ReadWholeFile(folder / "back"), data);
    // The done status alone proves little, since a job with a missing source ends with it too. The
    // content and the absence of messages show the success.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ZipFunctionTest, MissingSourceShowsMessageAndStillEndsWith2)
{
    TzString src = folder.Wide("missing"), dst = folder.Wide("dst");
    // The call does not look for the source; the failure comes up on the worker, as a message.
    ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, 0, nullptr, src.c_str(), dst.c_str(), -1, 0), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    EXPECT_EQ(messages.Messages(), std::vector<std::string>({"Couldn't open file!"}));
    EXPECT_FALSE(FileExistsUtf8(folder / "dst"));
}

TEST_F(ZipFunctionTest, UnknownOperationDoesNothingAndEndsWith2)
{
    // Null texts pass here because this operation reads none of them. The same nulls refuse a call
    // whose job needs the text.
    ASSERT_EQ(ZipFunction(7, 0, nullptr, nullptr, nullptr, -1, 0), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ZipFunctionTest, ANullTextTheJobUsesRefusesTheCall)
{
    // The previous job's texts stay in the record; a null must not reuse
    // them (a batch compression would delete in the previous folder).
    WriteWholeFile(folder / "one", BytesOf("first"));
    TzString one = folder.Wide("one"), dst = folder.Wide("dst"), two = folder.Wide("two");
    // Fills the record with known values, so the loop below can tell an untouched field from one
    // that a refused call stored.
    ASSERT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, 0, TZTEXT("01/01/15"), one.c_str(), dst.c_str(), -1, 0), ZIP_START_OK);
    ASSERT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    const WCHAR* pszDate = TZTEXT("02/02/15");
    // Each row has exactly one null, in a text that its operation reads: target or path for a
    // single file, path for a batch compression, date or path for a batch decompression.
    struct Case {
        int nOperation, nMode;
        const WCHAR *date, *path, *target;
    } cases[] = {
        {ZIP_OP_COMPRESS, 0, pszDate, two.c_str(), nullptr},
        {ZIP_OP_DECOMPRESS, 1, pszDate, nullptr, two.c_str()},
        {ZIP_OP_COMPRESS, ZIP_MODE_BATCH, pszDate, nullptr, two.c_str()},
        {ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, nullptr, two.c_str(), two.c_str()},
        {ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, pszDate, nullptr, two.c_str()},
    };
    for (const Case& c : cases) {
        // Passes 3 where the first job passed -1, so a stored group would show in the check below.
        EXPECT_EQ(ZipFunction(c.nOperation, c.nMode, c.date, c.path, c.target, 3, 4), ZIP_START_BAD_TEXT)
            << c.nOperation << " " << c.nMode;
        EXPECT_EQ(GetZipStatus(), ZIP_STATUS_DONE) << "the status is unchanged";
        EXPECT_EQ(theApp.m_nOperation, ZIP_OP_DECOMPRESS) << "nothing was stored";
        EXPECT_EQ(theApp.m_nGroup, -1);
        EXPECT_EQ(TzToUtf8(theApp.m_szStartDate), "01/01/15");
        EXPECT_EQ(TzToUtf8(theApp.m_szPath), folder / "one");
        EXPECT_EQ(TzToUtf8(theApp.m_szTargetPath), folder / "dst");
    }
    EXPECT_FALSE(FileExistsUtf8(folder / "two"));

    // Texts the job does not read may be null: they stay as they were.
    ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, ZIP_MODE_BATCH, nullptr, folder.Wide("").c_str(), nullptr, -1, 0),
              ZIP_START_OK);
    // The call was accepted all the same: the 0 given as its last argument stops the job only once
    // it runs.
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_STOPPED) << "0 days";
    EXPECT_EQ(TzToUtf8(theApp.m_szStartDate), "01/01/15");
    EXPECT_EQ(TzToUtf8(theApp.m_szTargetPath), folder / "dst");
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ZipFunctionTest, BusyWhileAJobRunsAndTheRecordStaysAsItWas)
{
    WriteWholeFile(folder / "src", BytesOf("some data"));
    TzString src = folder.Wide("src"), dst = folder.Wide("src.lzw"), other = folder.Wide("other");
    // The job is held at its first file operation, opening the source.
    TzArmFaultPause(TZ_FAULT_OPEN);
    // The pause is armed before this call, or the worker could open the source and finish before
    // the test looks.
    ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, 0, nullptr, src.c_str(), dst.c_str(), -1, 0), ZIP_START_OK);
    // Only after this wait is the job known to be in the middle of its work, so the checks that
    // follow do not depend on timing.
    ASSERT_TRUE(TzWaitFaultPaused(60000));
    EXPECT_EQ(GetZipStatus(), ZIP_STATUS_RUNNING);
    // The texts are valid, so the refusal is for the running job alone. They differ from that
    // job's texts, so a stored one would show.
    EXPECT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, 2, TZTEXT("01/01/15"), other.c_str(), other.c_str(), 3, 4),
              ZIP_START_BUSY);
    EXPECT_EQ(theApp.m_nOperation, ZIP_OP_COMPRESS);
    EXPECT_EQ(TzToUtf8(theApp.m_szPath), folder / "src");
    EXPECT_EQ(TzToUtf8(theApp.m_szTargetPath), folder / "src.lzw");
    EXPECT_EQ(GetZipStatus(), ZIP_STATUS_RUNNING);
    // Must come before the wait below, since the held job cannot end by itself.
    TzReleaseFaultPause();
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    EXPECT_TRUE(FileExistsUtf8(folder / "src.lzw"));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ZipFunctionTest, TextsLongerThanTheirFieldsRefuseTheCall)
{
    WriteWholeFile(folder / "src", BytesOf("x"));
    TzString src = folder.Wide("src"), dst = folder.Wide("dst");
    ASSERT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, 0, nullptr, src.c_str(), dst.c_str(), -1, 0), ZIP_START_OK);
    ASSERT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    // One character too many: the field's size counts the terminating null. With 512 places, 512
    // characters are refused and 511 fit.
    TzString longPath(ZIP_PATH_CHARS, u'a'), longDate(ZIP_DATE_CHARS, u'1');
    TzString fits(ZIP_PATH_CHARS - 1, u'b');
    struct Case {
        // One text is too long in each row: the path, the target, then the date. The others fit or
        // are null, so each length check is tried by itself.
        const WCHAR *date, *path, *target;
    } cases[] = {{nullptr, longPath.c_str(), nullptr},
                 {nullptr, src.c_str(), longPath.c_str()},
                 {longDate.c_str(), src.c_str(), nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZipFunction(ZIP_OP_COMPRESS, 2, c.date, c.path, c.target, 1, 1), ZIP_START_BAD_TEXT);
        EXPECT_EQ(GetZipStatus(), ZIP_STATUS_DONE) << "the status is unchanged";
        EXPECT_EQ(theApp.m_nOperation, ZIP_OP_DECOMPRESS) << "nothing was stored";
        EXPECT_EQ(TzToUtf8(theApp.m_szPath), folder / "src");
    }
    // An operation that does nothing, so the longest path that fits is stored without a file of
    // that name being touched.
    ASSERT_EQ(ZipFunction(99, 0, nullptr, fits.c_str(), nullptr, -1, 0), ZIP_START_OK) << "511 characters fit";
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    // The full length shows that the path was stored whole and not cut.
    EXPECT_EQ(TzStrLen(theApp.m_szPath), ZIP_PATH_CHARS - 1);
}

TEST_F(ZipFunctionTest, ManyJobsInARowDisposeOfEachThreadObject)
{
    // The next job starts as soon as the status says done, often while the
    // previous thread is still on its way out.
    for (int i = 0; i < 200; ++i) {
        // Must never give busy: once the status says done, the next call has to be accepted, even
        // if the old thread has not quite ended.
        ASSERT_EQ(ZipFunction(9, 0, nullptr, nullptr, nullptr, -1, 0), ZIP_START_OK) << i;
        ASSERT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    }
}

// The pollers share one stop flag but count separately, so a failure names the thread that saw it.
struct StatusPoller {
    std::atomic<bool>* pbStop;
    std::atomic<int> nIdleSeen {0};
};

UINT PollStatus(LPVOID pParam)
{
    auto* pPoller = static_cast<StatusPoller*>(pParam);
    // Counts each look at a status below running, which is idle.
    while (!*pPoller->pbStop)
        if (GetZipStatus() < ZIP_STATUS_RUNNING)
            ++pPoller->nIdleSeen;
    return 0;
}

TEST_F(ZipFunctionTest, StatusCanBePolledFromManyThreads)
{
    // Started before the pollers, so idle is already past when they first look. From then on the
    // status may only go between running and ended, and a restart that passed through idle would
    // be counted.
    ASSERT_EQ(ZipFunction(9, 0, nullptr, nullptr, nullptr, -1, 0), ZIP_START_OK);
    std::atomic<bool> bStop {false};
    // The platform's threads: std::thread is missing from some toolchains.
    StatusPoller pollers[4];
    CWinThread* pThreads[4];
    for (int t = 0; t < 4; ++t) {
        pollers[t].pbStop = &bStop;
        // Created suspended so that m_bAutoDelete is cleared before the thread can end. Otherwise
        // the object could delete itself while the loop below still asks it whether it has ended.
        pThreads[t] = AfxBeginThread(PollStatus, &pollers[t], THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(pThreads[t], nullptr);
        pThreads[t]->m_bAutoDelete = FALSE;
        pThreads[t]->ResumeThread();
    }
    for (int i = 0; i < 50; ++i) {
        // Tries again while the previous job runs, so 50 further jobs really start under the
        // pollers' eyes.
        while (ZipFunction(9, 0, nullptr, nullptr, nullptr, -1, 0) == ZIP_START_BUSY)
            std::this_thread::yield();
    }
    // The pollers stop only after the last job has ended, so they watch that change as well.
    WaitForZipJob();
    bStop = true;
    for (int t = 0; t < 4; ++t) {
        // The thread uses its poller and the stop flag, both on this stack, so the test must not
        // go on before it has ended.
        while (!pThreads[t]->HasEnded())
            std::this_thread::yield();
        // Deleted by hand, because auto-delete was turned off above.
        delete pThreads[t];
        EXPECT_EQ(pollers[t].nIdleSeen, 0) << "poller " << t;
    }
}

} // namespace
