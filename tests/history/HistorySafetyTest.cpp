// What the compression job deletes and what it keeps: a history file that
// changed while it was compressed, an archive already there that the
// history file does not hold all of, and the temporary files killed
// writers leave.
#include "ArchiveBesideCases.h"
#include "HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "history/ParallelHistory.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/WinThread.h"
#include "plugin/JobMessages.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

// What the tests compare of one file event. The name is a string of its own, so an entry does not
// lean on the event's pointer after the callback returns.
struct KeptFile {
    std::string name;
    HistoryOutcome nOutcome;
    HistoryKeepReason nKeep;
    bool operator==(const KeptFile& o) const { return name == o.name && nOutcome == o.nOutcome && nKeep == o.nKeep; }
};

// GoogleTest finds this operator by the argument's type, so a failed comparison shows the fields
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const KeptFile& f)
{
    return os << f.name << " outcome " << f.nOutcome << " keep " << f.nKeep;
}

// Month first, as the job record takes its date. The ten characters and the terminator fit the
// buffer.
std::string DateText(const TzDateTime& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d/%02d/%04d", date.nMonth, date.nDay, date.nYear);
    return sz;
}

// Keeps the events in the order they arrive. The list has no lock, so the tests read it only after
// the job has returned or its thread has ended. Stops are not recorded; the job's return value is
// checked for them where it matters.
class CKeepLog : public CHistoryObserver {
public:
    void OnFile(const HistoryFileEvent& e) override { m_files.push_back({TzToUtf8(e.pszName), e.nOutcome, e.nKeep}); }
    void OnStop(HistoryStopReason, const WCHAR*) override {}
    std::vector<KeptFile> m_files;
};

// Compresses as the job would, then lets the test change the history file
// before the job decides about deleting it.
class CMeddlingTranscoder : public CHistoryTranscoder {
public:
    explicit CMeddlingTranscoder(std::function<void(const std::string&)> meddle) : m_meddle(std::move(meddle)) {}
    BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                  TranscodeResult* pResult) override
    {
        // The real compression runs to its end before the change, so the verdict and the result
        // describe the file as it was read. The success is passed on unaltered, and the job has to
        // notice the change by itself.
        const BOOL bOk = CompressHistoryFile(pszSource, pszTarget, pVerdict, pResult);
        m_meddle(TzToUtf8(pszSource));
        return bOk;
    }

private:
    std::function<void(const std::string&)> m_meddle;
};

// GoogleTest builds a new fixture for each test, with its own folder. The last three members are
// initialized in the order they are declared, since the history name needs nNow and the archive
// name needs the history name.
class HistorySafetyTest : public ::testing::Test {
protected:
    void Put(const std::string& strFile, const Bytes& data) { WriteWholeFile(folder / strFile, data); }
    bool Exists(const std::string& strFile) { return FileExistsUtf8(folder / strFile); }
    // The transcoder works on paths, so the bytes take a detour through two staging files in the
    // same folder. Both are removed before the return, or tests that count files would find them.
    Bytes Packed(const Bytes& data)
    {
        WriteWholeFile(folder / "stage", data);
        EXPECT_TRUE(
            TranscodeFileEx(folder.Wide("stage").c_str(), folder.Wide("stage.hsz").c_str(), COMPRESS_LZW, nullptr));
        Bytes packed = ReadWholeFile(folder / "stage.hsz");
        std::filesystem::remove(folder / "stage");
        std::filesystem::remove(folder / "stage.hsz");
        return packed;
    }
    // What the cases put here; a scratch folder of the same name that an
    // earlier program could not remove may hold more (Wine reuses process
    // numbers).
    void Clear()
    {
        // Takes the error of remove_all, which would throw without it: one entry that cannot be
        // removed does not end the test.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path(), ignored);
    }

    ScratchFolder folder;
    // The same time goes into the file names and into the jobs, so a file is 40 days old for both,
    // past the limit of 30, even if midnight passes during a test.
    const int64_t nNow = TodayNoon();
    const std::string name = HistoryName(3, DaysBefore(nNow, 40));
    const std::string hsz = name.substr(0, 8) + ".hsz";
};

// Only the untouched file may be deleted. In the other cases the archive holds the records as they
// were read, which need not be what the path holds now, so deleting could lose data.
TEST_F(HistorySafetyTest, AHistoryFileThatChangedWhileItWasCompressedIsKept)
{
    const Bytes records = HistoryContent(name), more = BytesOf("record 460\n");
    Bytes grown = records;
    grown.insert(grown.end(), more.begin(), more.end());
    struct Case {
        const char* what;
        std::function<void(const std::string&)> meddle;
        Bytes left; // the history file afterwards; empty: deleted
    } cases[] = {
        {"untouched", [](const std::string&) {}, {}},
        {"a record appended",
         [&](const std::string& path) {
             FILE* pFile = std::fopen(path.c_str(), "ab");
             std::fwrite(more.data(), 1, more.size(), pFile);
             std::fclose(pFile);
         },
         grown},
        {"replaced by a rename",
         [&](const std::string& path) {
             // The path now names another file than the one that was compressed, and the temporary
             // name is gone again.
             WriteWholeFile(path + ".new", grown);
             std::filesystem::rename(path + ".new", path);
         },
         grown},
        {"rewritten in place, same size",
         [&](const std::string& path) {
             // Bytes and size are the same as before, so only the write time can give this away.
             // It is pushed five seconds on because a quick rewrite might otherwise fall within
             // the file system's time resolution.
             WriteWholeFile(path, records);
             std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
         },
         records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive of the case before would otherwise lie beside the new history file and bring
        // in the rules for replacing archives.
        Clear();
        Put(name, records);
        CKeepLog log;
        CMeddlingTranscoder meddling(c.meddle);
        TestJob job(folder.Path(), -1, 30);
        // A kept file is reported as failed in its own event, yet the job as a whole ends done.
        EXPECT_EQ(CompressAgedHistory(job.record, &log, nNow, &meddling), HISTORY_JOB_DONE);
        const bool bKept = !c.left.empty();
        EXPECT_EQ(log.m_files, std::vector<KeptFile>({{name, bKept ? HISTORY_FAILED : HISTORY_DONE,
                                                       bKept ? HISTORY_KEEP_CHANGED : HISTORY_KEEP_NONE}}));
        EXPECT_EQ(Exists(name), bKept);
        if (bKept) {
            EXPECT_EQ(ReadWholeFile(folder / name), c.left);
        }
        // The packing is of the first records even where the file grew, because the change came
        // after the compression.
        EXPECT_EQ(ReadWholeFile(folder / hsz), Packed(records)) << "the copy made stays";
    }
    // The plug-in hears of it in a message box, where it hears of failures.
    Clear();
    Put(name, records);
    MessageCapture messages;
    // The second case, the appended record, stands for all the changes here.
    CMeddlingTranscoder appending(cases[1].meddle);
    CJobMessages boxes;
    TestJob job(folder.Path(), -1, 30);
    EXPECT_EQ(CompressAgedHistory(job.record, &boxes, nNow, &appending), HISTORY_JOB_DONE);
    EXPECT_EQ(messages.Messages(), std::vector<std::string>({"changed while it was compressed; kept"}));
}

TEST_F(HistorySafetyTest, AnArchiveIsReplacedOnlyWhenNothingItHoldsIsLost)
{
    const Bytes day = HistoryContent(name);
    // One job and four must give the same events and the same files.
    for (UINT nJobs : {1u, 4u}) {
        for (const ArchiveBesideCase& c : ArchiveBesideCases(day)) {
            SCOPED_TRACE(c.what + ", jobs " + std::to_string(nJobs));
            Clear();
            Put(name, c.history);
            Put(hsz, c.archive);
            // A second file, so that the parallel job works ahead.
            const std::string second = HistoryName(4, DaysBefore(nNow, 40));
            Put(second, HistoryContent(second));
            // Set back three hours, so that even a rewrite with identical bytes would show as a
            // newer time.
            const auto then = std::filesystem::last_write_time(folder / hsz) - std::chrono::hours(3);
            std::filesystem::last_write_time(folder / hsz, then);
            CKeepLog log;
            TestJob job(folder.Path(), -1, 30);
            EXPECT_EQ(CompressAgedHistoryParallel(job.record, &log, nJobs, nNow), HISTORY_JOB_DONE);
            // Must hold before the first entry is read; an empty log would be indexed out of
            // range.
            ASSERT_EQ(log.m_files.size(), 2u);
            const bool bKept = c.nKeep != HISTORY_KEEP_NONE;
            EXPECT_EQ(log.m_files[0], (KeptFile {name, bKept ? HISTORY_FAILED : HISTORY_DONE, c.nKeep}));
            EXPECT_EQ(Exists(name), bKept);
            if (bKept) {
                EXPECT_EQ(ReadWholeFile(folder / name), c.history);
            }
            EXPECT_EQ(ReadWholeFile(folder / hsz), bKept ? c.archive : PackedHistory(c.history));
            // Covers the kept archives and also one that already equals the fresh packing: in
            // either case the old time must still be there.
            if (c.archive == ReadWholeFile(folder / hsz)) {
                EXPECT_EQ(std::filesystem::last_write_time(folder / hsz), then) << "not written again";
            }
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                names.push_back(entry.path().filename().string());
            // Three files are the history file, its archive and the archive of the second file;
            // two when the history file was deleted.
            EXPECT_EQ(names.size(), bKept ? 3u : 2u) << "no temporary file stays";
        }
    }
    // The plug-in keeps them without a message box: nothing failed, and a
    // nightly job goes on with its next file.
    for (const ArchiveBesideCase& c : ArchiveBesideCases(day)) {
        SCOPED_TRACE(c.what);
        MessageCapture messages;
        Clear();
        Put(name, c.history);
        Put(hsz, c.archive);
        // In the kept cases the event says failed, just as for a file that changed during
        // compression, which does bring a box. The outcome alone therefore cannot decide whether
        // one is shown.
        CJobMessages boxes;
        TestJob job(folder.Path(), -1, 30);
        EXPECT_EQ(CompressAgedHistory(job.record, &boxes, nNow), HISTORY_JOB_DONE);
        EXPECT_EQ(messages.Messages(), std::vector<std::string>());
    }
}

// Packs the job's arguments into the one pointer a thread function receives. The record and the
// observer are borrowed and have to outlive the thread, which is why the test waits for its end
// before it returns.
struct JobOnThread {
    HistoryJobRecord* pRecord;
    CHistoryObserver* pObserver;
    int64_t nNow;
    static UINT Run(LPVOID pParam)
    {
        JobOnThread& job = *static_cast<JobOnThread*>(pParam);
        CompressAgedHistory(*job.pRecord, job.pObserver, job.nNow);
        return 0;
    }
};

// The archive the history file grew from is replaced by another just as the
// job's new archive takes its place: the newcomer stays, and so does the
// history file.
TEST_F(HistorySafetyTest, AnArchiveReplacedAfterItWasComparedStaysWithTheHistoryFile)
{
    const Bytes day = HistoryContent(name);
    // The first half of the day's bytes: the history file holds all of this archive, so the job
    // may replace it and gets as far as the exchange.
    const Bytes half(day.begin(), day.begin() + (long)day.size() / 2);
    const Bytes newcomer = PackedHistory(BytesOf("written by another program meanwhile"));
    Put(name, day);
    Put(hsz, PackedHistory(half));
    CKeepLog log;
    TestJob job(folder.Path(), -1, 30);
    JobOnThread run {&job.record, &log, nNow};
    // Armed before the thread runs, or the job could pass the exchange unpaused.
    TzArmFaultPause(TZ_FAULT_EXCHANGE);
    // Started suspended so that m_bAutoDelete is cleared before the thread can finish. Otherwise
    // MFC would delete the object at the thread's end, and both HasEnded and the delete below
    // would touch freed memory.
    CWinThread* pThread = AfxBeginThread(JobOnThread::Run, &run, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    // Kept for later instead of asserted here: the thread uses the record, the log and the
    // arguments on this stack, so it must be released and ended before the test may return.
    const bool bPaused = TzWaitFaultPaused(30000);
    if (bPaused) {
        // Written under another name and then renamed, so the archive's path goes from one
        // complete file to the other and never shows half of one.
        Put("newcomer", newcomer);
        std::filesystem::rename(folder / "newcomer", folder / hsz);
    }
    TzReleaseFaultPause();
    while (!pThread->HasEnded())
        TzSleep(1);
    delete pThread;
    ASSERT_TRUE(bPaused);
    // The reason differs from that of a changed history file: here it was the archive that
    // changed.
    EXPECT_EQ(log.m_files, std::vector<KeptFile>({{name, HISTORY_FAILED, HISTORY_KEEP_ARCHIVE_CHANGED}}));
    EXPECT_EQ(ReadWholeFile(folder / hsz), newcomer);
    EXPECT_EQ(ReadWholeFile(folder / name), day);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "no temporary file stays";
}

// Three things must come together before a file is removed: the name of a history file or archive
// in front of the temporary ending, an age of a day, and being a file at all. Each of the three
// kept entries fails on one of them.
TEST_F(HistorySafetyTest, TemporaryFilesOfHistoryFilesADayOldAreRemoved)
{
    const std::string stem = name.substr(0, 8);
    const std::string hszTemp = hsz + ".00001234-00000001.tarnzip-partial";
    const std::string hstTemp = stem + ".hst.00001234-00000002.tarnzip-partial";
    const std::string olderForm = hsz + ".tarnzip-partial";
    const std::string notOurs = "notes.txt.00001234-00000003.tarnzip-partial";
    const std::string fresh = stem + ".hsz.00001234-00000004.tarnzip-partial";
    const std::string aFolder = stem + ".hsz.00001234-00000005.tarnzip-partial";
    // Neither the group nor the age of this history file fits the job below, which takes group 3.
    // It must go all the same: the removal is not bound to the job's own selection.
    const std::string otherGroup = HistoryName(5, DaysBefore(nNow, 2)) + ".00001234-00000006.tarnzip-partial";
    // The transcoder's own temporary file of a compression's temporary archive.
    const std::string nested = hsz + ".00001234-00000007.tarnzip-partial.00001234-00000008.tarnzip-partial";
    for (bool bCompress : {true, false}) {
        SCOPED_TRACE(bCompress ? "compression" : "expansion");
        Clear();
        // Gives the expansion a day to expand; the compression finds no history file and still has
        // to clear up.
        Put(hsz, Packed(HistoryContent(name)));
        for (const std::string& temp : {hszTemp, hstTemp, olderForm, notOurs, fresh, otherGroup, nested})
            Put(temp, BytesOf("left by a killed writer"));
        std::filesystem::create_directory(folder / aFolder);
        // An hour more than a day, so the result does not hang on the exact limit. The fresh file
        // is left out of the list below and keeps the time of its creation.
        const auto dayOld = std::filesystem::file_time_type::clock::now() - std::chrono::hours(25);
        for (const std::string& temp : {hszTemp, hstTemp, olderForm, notOurs, otherGroup, nested})
            std::filesystem::last_write_time(folder / temp, dayOld);
        std::error_code ignored; // Wine keeps a folder's time
        std::filesystem::last_write_time(folder / aFolder, dayOld, ignored);

        // The number is an age limit of 30 days for the compression and a range of 1 day from the
        // date for the expansion.
        TestJob job(folder.Path(), 3, bCompress ? 30 : 1, DateText(DaysBefore(nNow, 40)));
        EXPECT_EQ(bCompress ? CompressAgedHistory(job.record, nullptr, nNow)
                            : DecompressHistoryRange(job.record, nullptr, nNow),
                  HISTORY_JOB_DONE);
        for (const std::string& gone : {hszTemp, hstTemp, olderForm, otherGroup, nested})
            EXPECT_FALSE(Exists(gone)) << gone;
        for (const std::string& kept : {notOurs, fresh, aFolder})
            EXPECT_TRUE(Exists(kept)) << kept;
    }
}

} // namespace
