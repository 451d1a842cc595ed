// The batch jobs through the plug-in's exports, on the worker thread and
// with the real clock.
#include "ArchiveBesideCases.h"
#include "HistoryFixtures.h"

#include "platform/FaultInjection.h"
#include "plugin/TarnZipApp.h"
#include "plugin/ZipExports.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

TEST(HistoryPluginTest, BatchJobsRunThroughZipFunction)
{
    // The exports work on one shared theApp, so a job that an earlier test left running would mix
    // with this one. The wait lets it end first, and the assertion leaves the test if it has not.
    ASSERT_NE(WaitForZipJob(), ZIP_STATUS_RUNNING);
    ScratchFolder folder;
    MessageCapture messages;
    // No time can be passed through ZipFunction, so the file dates are counted back from the real
    // clock: 45 days lies beyond the 30 day limit used below, 10 days within it.
    const int64_t nNow = TzCurrentTime();
    const TzDateTime oldDay = DaysBefore(nNow, 45);
    const std::string old = HistoryName(0x0A, oldDay), recent = HistoryName(0x0A, DaysBefore(nNow, 10)),
                      otherGroup = HistoryName(0x0B, oldDay);
    for (const std::string& name : {old, recent, otherGroup})
        WriteWholeFile(folder / name, HistoryContent(name));
    const TzString path = TzFromUtf8(folder.Path());

    // Group 10 is the 0x0A of the names. Only the first file is both in the group and older than
    // 30 days: the second fails on age, the third on its group alone.
    ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, ZIP_MODE_BATCH, nullptr, path.c_str(), nullptr, 10, 30), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    EXPECT_FALSE(FileExistsUtf8(folder / old));
    EXPECT_TRUE(FileExistsUtf8(folder / (old.substr(0, 8) + ".hsz")));
    EXPECT_TRUE(FileExistsUtf8(folder / recent));
    EXPECT_TRUE(FileExistsUtf8(folder / otherGroup));
    // The path went in without a separator at its end; the application keeps it with one.
    EXPECT_EQ(TzToUtf8(theApp.m_szPath), folder.Path() + std::string(1, (char)TZ_PATH_SEPARATOR));

    char szDate[16];
    std::snprintf(szDate, sizeof szDate, "%02d/%02d/%04d", oldDay.nMonth, oldDay.nDay, oldDay.nYear);
    const TzString date = TzFromUtf8(szDate);
    // Group -1 takes every group, and 1 day covers just the date given.
    ASSERT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, date.c_str(), path.c_str(), nullptr, -1, 1), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    // The history file was seen to be gone after the compression, so these bytes can only come out
    // of the archive.
    EXPECT_EQ(ReadWholeFile(folder / old), HistoryContent(old));

    // The next day has no compressed file: stopped. So is a batch of 0 days.
    ASSERT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, date.c_str(), path.c_str(), nullptr, -1, 2), ZIP_START_OK);
    // The start still succeeded; that the job could not go through shows only in the status it
    // ends with.
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_STOPPED);
    ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, ZIP_MODE_BATCH, nullptr, path.c_str(), nullptr, -1, 0), ZIP_START_OK);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_STOPPED);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(HistoryPluginTest, AHistoryFileThatAppearsDuringTheExpansionIsLeftAsOneThatWasThere)
{
    ASSERT_NE(WaitForZipJob(), ZIP_STATUS_RUNNING);
    ScratchFolder folder;
    MessageCapture messages;
    const TzDateTime day = DaysBefore(TzCurrentTime(), 45);
    const std::string hst = HistoryName(0x0A, day), hsz = HistoryName(0x0A, day, ".hsz");
    // The archive is made from a staging file that goes away again, so the folder starts with the
    // archive alone and the count of two at the end holds.
    WriteWholeFile(folder / "stage", HistoryContent(hst));
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("stage").c_str(), folder.Wide(hsz).c_str(), COMPRESS_LZW, nullptr));
    std::filesystem::remove(folder / "stage");
    const Bytes theirs = BytesOf("written by the host meanwhile");
    char szDate[16];
    std::snprintf(szDate, sizeof szDate, "%02d/%02d/%04d", day.nMonth, day.nDay, day.nYear);
    const TzString date = TzFromUtf8(szDate), path = TzFromUtf8(folder.Path());

    // The expanded file is complete and about to be moved into place.
    TzArmFaultPause(TZ_FAULT_RENAME);
    ASSERT_EQ(ZipFunction(ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, date.c_str(), path.c_str(), nullptr, -1, 1), ZIP_START_OK);
    // The result is kept and checked later: leaving the test here would leave the worker paused
    // with the fault point still held.
    const bool bHeld = TzWaitFaultPaused(60000);
    // These bytes differ from the expanded ones, so reading the file back tells which writer won.
    WriteWholeFile(folder / hst, theirs);
    TzReleaseFaultPause();
    EXPECT_TRUE(bHeld);
    EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
    EXPECT_EQ(ReadWholeFile(folder / hst), theirs);
    EXPECT_TRUE(FileExistsUtf8(folder / hsz));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2) << "no temporary file left";
    EXPECT_TRUE(messages.Messages().empty()) << "a skip, not a failure";
}

// Each archive the job may not replace stays with its history file; the job
// goes on to the next file, ends done and shows nothing.
TEST(HistoryPluginTest, ABatchCompressionKeepsWhatItMayNotReplaceAndGoesOn)
{
    ASSERT_NE(WaitForZipJob(), ZIP_STATUS_RUNNING);
    const int64_t nNow = TzCurrentTime();
    // Both files are past the limit and differ in group, so the job with group -1 has to take
    // both.
    const std::string name = HistoryName(0x0A, DaysBefore(nNow, 45)), next = HistoryName(0x0B, DaysBefore(nNow, 45));
    const std::string hsz = name.substr(0, 8) + ".hsz";
    for (const ArchiveBesideCase& c : ArchiveBesideCases(HistoryContent(name))) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        MessageCapture messages;
        WriteWholeFile(folder / name, c.history);
        WriteWholeFile(folder / hsz, c.archive);
        WriteWholeFile(folder / next, HistoryContent(next));
        const TzString path = TzFromUtf8(folder.Path());
        ASSERT_EQ(ZipFunction(ZIP_OP_COMPRESS, ZIP_MODE_BATCH, nullptr, path.c_str(), nullptr, -1, 30), ZIP_START_OK);
        EXPECT_EQ(WaitForZipJob(), ZIP_STATUS_DONE);
        // A case without a reason to keep is the one where the old archive gives way: the history
        // file goes, and the archive must equal a fresh packing of it. Otherwise both files stay
        // byte for byte.
        const bool bKept = c.nKeep != HISTORY_KEEP_NONE;
        EXPECT_EQ(FileExistsUtf8(folder / name), bKept);
        EXPECT_EQ(ReadWholeFile(folder / hsz), bKept ? c.archive : PackedHistory(c.history));
        EXPECT_FALSE(FileExistsUtf8(folder / next)) << "the next file is compressed";
        EXPECT_TRUE(messages.Messages().empty());
    }
}

} // namespace
