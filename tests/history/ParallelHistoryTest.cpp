// The batch jobs several files at a time against one at a time: the same
// files written and deleted with the same bytes, the same events in the same
// order, the same message boxes.
#include "HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "history/ParallelHistory.h"
#include "platform/FaultInjection.h"
#include "platform/System.h"
#include "plugin/JobMessages.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// Everything an event tells, as text, so two runs compare in one go.
class CEventLog : public CHistoryObserver {
public:
    // One line of text per event, holding just base names of paths, so a run in the serial folder
    // and one in the parallel folder can give equal lines.
    void OnFile(const HistoryFileEvent& e) override
    {
        std::string line = TzToUtf8(e.pszName) + " outcome " + std::to_string(e.nOutcome) + " skip " +
                           std::to_string(e.nSkip);
        // The result part is added just when the event carries a result, so its presence or
        // absence is compared as well as its values.
        if (e.pResult)
            line += " failure " + std::to_string(e.pResult->nFailure) + " path " + Base(e.pResult->strPath) + " os " +
                    std::to_string(e.pResult->lOsError) + " in " + std::to_string(e.pResult->nSourceBytes) + " out " +
                    std::to_string(e.pResult->nTargetBytes) + " data " + std::to_string(e.pResult->nDataBytes);
        if (e.pszSource)
            line += " from " + Base(e.pszSource) + " to " + Base(e.pszTarget);
        line += " delete " + std::to_string(e.lDeleteError);
        m_lines.push_back(line);
    }
    // A stop goes into the same list as the files, which makes its place among them part of the
    // comparison.
    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        m_lines.push_back("stop " + std::to_string(nReason) + " " + TzToUtf8(pszDetail));
    }

    // Public because the tests compare it whole and the derived observers use its size to tell how
    // many events have been reported so far.
    std::vector<std::string> m_lines;

private:
    static std::string Base(const TzString& path)
    {
        std::string s = TzToUtf8(path.c_str());
        // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the name comes
        // back whole; "/tmp/x/serial/a.hst" gives "a.hst".
        return s.substr(s.find_last_of("/\\") + 1);
    }
};

// Keyed by name, so the order in which the system lists the folder has no effect on a comparison.
// Subfolders are entered under a marker text and not looked into.
std::map<std::string, Bytes> Contents(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_directory() ? BytesOf("<folder>")
                                                                       : ReadWholeFile(entry.path().string());
    return files;
}

// A folder with every kind of file the job meets: many old enough, some too
// recent, today's, names it must leave alone, and files whose compression
// fails in three ways.
void Populate(const std::string& folder, int64_t nNow)
{
    // Starts from nothing, so the tests can call it again on the same path after a job has deleted
    // or added files there.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    // Six groups by five days give 30 files, 31 to 35 days old, each just past the 30 days the
    // tests pass to the job.
    for (int nGroup = 0; nGroup < 6; ++nGroup)
        for (int nDay = 31; nDay < 36; ++nDay) {
            const std::string name = HistoryName(nGroup, DaysBefore(nNow, nDay));
            Bytes data = HistoryContent(name);
            // A few larger ones, so that the threads overlap.
            if ((nGroup + nDay) % 7 == 0) {
                // Group plus day runs from 31 to 40, and just 35 divides by 7: group 0 at 35 days,
                // 1 at 34, 2 at 33, 3 at 32 and 4 at 31. Five of the 30 files are therefore large.
                Bytes more = RepetitiveText(400000);
                data.insert(data.end(), more.begin(), more.end());
            }
            WriteWholeFile(folder + "/" + name, data);
        }
    // Group 7 holds the files that are under the 30 days: one 3 days old and one of the current
    // day.
    WriteWholeFile(folder + "/" + HistoryName(7, DaysBefore(nNow, 3)), BytesOf("recent"));
    WriteWholeFile(folder + "/" + HistoryName(7, DaysBefore(nNow, 0)), BytesOf("today"));
    WriteWholeFile(folder + "/" + HistoryName(8, DaysBefore(nNow, 40), ".HST"), BytesOf("capital"));
    WriteWholeFile(folder + "/zz999999.hst", BytesOf("no date"));
    // Final names that are folders, never replaced.
    const std::string blocked = HistoryName(9, DaysBefore(nNow, 45)), occupied = HistoryName(10, DaysBefore(nNow, 45));
    WriteWholeFile(folder + "/" + blocked, HistoryContent(blocked));
    WriteWholeFile(folder + "/" + occupied, HistoryContent(occupied));
    // The first eight characters are the name without its extension, so each folder sits exactly
    // where the compressed file would have to go.
    std::filesystem::create_directory(folder + "/" + blocked.substr(0, 8) + ".hsz");
    std::filesystem::create_directory(folder + "/" + occupied.substr(0, 8) + ".hsz");
    // A compressed source that ends inside its stream fails as a read.
    const Bytes cut = {'*', '*', '+', '+', 'L', 'Z', 'W', ' ', 0, 1, 0, 0, 2, 0, 0, 0, 0x30, 0x98};
    WriteWholeFile(folder + "/" + HistoryName(11, DaysBefore(nNow, 50)), cut);
}

// Gives each test two sibling paths in a scratch folder of its own. The fixture creates neither
// folder; Populate or the test does that.
class ParallelHistoryTest : public ::testing::Test {
protected:
    // Must stay declared before the two paths: members are initialised in the order of their
    // declaration, and both paths are built from this one.
    ScratchFolder root;
    const std::string serial = root / "serial";
    const std::string parallel = root / "parallel";
};

TEST_F(ParallelHistoryTest, SameFilesEventsAndBytesAsOneAtATime)
{
    // Taken once and handed to both jobs and to Populate, so that a run across midnight cannot
    // change the age of a file between the runs being compared.
    const int64_t nNow = TodayNoon();
    Populate(serial, nNow);
    CEventLog serialLog;
    // Group -1 stands for no single group: the files of the different groups are all up for
    // compression.
    TestJob serialJob(serial, -1, 30);
    EXPECT_EQ(CompressAgedHistory(serialJob.record, &serialLog, nNow), HISTORY_JOB_DONE);
    const std::map<std::string, Bytes> expected = Contents(serial);
    // Guards the comparisons below against a job that did next to nothing. The 30 aged files of
    // Populate alone are not enough; some of the others must be reported too.
    ASSERT_GT(serialLog.m_lines.size(), 30u);

    // Populate writes 37 files, so 64 asks for more threads than there are files, while 2 and 4
    // make the threads share them out.
    for (UINT nJobs : {2u, 4u, 64u}) {
        // The previous round deleted the sources it compressed, so each count of jobs needs the
        // folder built anew.
        Populate(parallel, nNow);
        CEventLog parallelLog;
        TestJob parallelJob(parallel, -1, 30);
        EXPECT_EQ(CompressAgedHistoryParallel(parallelJob.record, &parallelLog, nJobs, nNow), HISTORY_JOB_DONE);
        // Comparing the vectors checks the order of the events too, whichever thread finished its
        // file first.
        EXPECT_EQ(parallelLog.m_lines, serialLog.m_lines) << nJobs << " jobs";
        EXPECT_TRUE(Contents(parallel) == expected) << nJobs << " jobs";
        // The folders' names differ in length, so each path is cut after its own folder; what
        // remains is what the job appended to the record.
        EXPECT_EQ(TzToUtf8(parallelJob.szPath).substr(parallel.size()),
                  TzToUtf8(serialJob.szPath).substr(serial.size()))
            << "the record gets its separator";
    }
}

// Changes the folder once, as the first file is reported.
class CMeddlingLog : public CEventLog {
public:
    // An empty function is allowed and makes this a plain event log.
    explicit CMeddlingLog(std::function<void()> meddle) : m_meddle(std::move(meddle)) {}
    void OnFile(const HistoryFileEvent& e) override
    {
        // Logs first, so that the count is 1 during the first event. Lines are never removed, so
        // the change cannot happen a second time.
        CEventLog::OnFile(e);
        if (m_meddle && m_lines.size() == 1)
            m_meddle();
    }

private:
    std::function<void()> m_meddle;
};

// A compressed file of the data, made beside the folders.
Bytes Packed(const std::string& stage, const Bytes& data)
{
    WriteWholeFile(stage, data);
    // EXPECT and not ASSERT, as the fatal macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(TranscodeFileEx(TzFromUtf8(stage).c_str(), TzFromUtf8(stage + ".hsz").c_str(), COMPRESS_LZW, nullptr));
    Bytes packed = ReadWholeFile(stage + ".hsz");
    // Both stage files go, so the same path serves for the next call and neither is left behind in
    // the scratch root.
    std::filesystem::remove(stage);
    std::filesystem::remove(stage + ".hsz");
    return packed;
}

// Each shape is run once with one job for reference, then with 2, 4 and 64 jobs on a freshly made
// folder; result, events and contents must agree.
TEST_F(ParallelHistoryTest, BothJobsOnEveryShapeOfFolderAsOneAtATime)
{
    const int64_t nNow = TodayNoon();
    const std::string stage = root / "stage";
    typedef std::function<void(const std::string&)> Maker;
    auto put = [](const std::string& folder, const std::string& name, const Bytes& data) {
        WriteWholeFile(folder + "/" + name, data);
    };
    // Compression: history files 40 days old; expansion: days of January 2020.
    auto old = [&](int nGroup) { return HistoryName(nGroup, DaysBefore(nNow, 40)); };
    auto day = [](int nGroup, int nDay, const char* pszExt = ".hsz") {
        return HistoryName(nGroup, 2020, 1, nDay, pszExt);
    };
    // The content is made from the name of the history file the archive expands to, with nMore
    // bytes of repetitive text behind it to make a file large.
    auto packedDay = [&](const std::string& folder, int nGroup, int nDay, size_t nMore) {
        Bytes data = HistoryContent(day(nGroup, nDay, ".hst"));
        const Bytes more = RepetitiveText(nMore);
        data.insert(data.end(), more.begin(), more.end());
        put(folder, day(nGroup, nDay), Packed(stage, data));
    };
    const Bytes cut = {'*', '*', '+', '+', 'L', 'Z', 'W', ' ', 0, 1, 0, 0, 2, 0, 0, 0, 0x30, 0x98};
    struct Shape {
        const char* what;
        bool bExpand;
        // The least age in days for compression; for expansion the number of days counted from 1
        // January 2020.
        int nDays;
        Maker make;
        Maker meddle;                   // as the first file is reported
        std::vector<std::string> ahead; // may stay, done ahead of a job that then did not reach them
        std::string held;               // the file meddle changes, which a thread may be about to open
    } shapes[] = {
        {"compress: empty folder", false, 30, [](const std::string&) {}, nullptr, {}, {}},
        {"compress: one file",
         false,
         30,
         [&](const std::string& f) { put(f, old(1), HistoryContent(old(1))); },
         nullptr,
         {},
         {}},
        {"compress: many groups and failing files",
         false,
         30,
         [&](const std::string& f) { Populate(f, nNow); },
         nullptr,
         {},
         {}},
        {"compress: a file turned into a folder between the passes",
         false,
         30,
         [&](const std::string& f) {
             // Six files of the same age. The fourth, group 3, is the one changed below, so it is
             // still ahead of the job when the first file is reported.
             for (int g = 0; g < 6; ++g)
                 put(f, old(g), HistoryContent(old(g)));
         },
         [&](const std::string& f) {
             std::filesystem::remove(f + "/" + old(3));
             std::filesystem::create_directory(f + "/" + old(3));
         },
         {old(3).substr(0, 8) + ".hsz"},
         old(3)},
        {"expand: empty folder", true, 3, [](const std::string&) {}, nullptr, {}, {}},
        {"expand: one file",
         true,
         3,
         [&](const std::string& f) {
             // One group with a single file on each of the three days of the range.
             packedDay(f, 1, 1, 0);
             packedDay(f, 1, 2, 0);
             packedDay(f, 1, 3, 0);
         },
         nullptr,
         {},
         {}},
        {"expand: many groups, large and failing files",
         true,
         5,
         [&](const std::string& f) {
             // Group plus day is 7 for four of the 30 files: day 2 with group 5, 3 with 4, 4 with
             // 3 and 5 with 2. Those get the extra 400000 bytes.
             for (int d = 1; d <= 5; ++d)
                 for (int g = 0; g < 6; ++g)
                     packedDay(f, g, d, (g + d) % 7 == 0 ? 400000 : 0);
             put(f, day(7, 2), cut);
             put(f, day(8, 3), HistoryContent("plain"));
             put(f, day(9, 4, ".HSZ"), cut);
             // A folder under the name the expanded file needs, put there before the archive that
             // expands to it.
             std::filesystem::create_directory(f + "/" + day(10, 4, ".hst"));
             packedDay(f, 10, 4, 0);
         },
         nullptr,
         {},
         {}},
        {"expand: a day without files in the middle",
         true,
         5,
         [&](const std::string& f) {
             // Day 3 has no file, though the range of five days covers it, so the job has to go on
             // past the gap.
             for (int d : {1, 2, 4, 5})
                 for (int g = 0; g < 3; ++g)
                     packedDay(f, g, d, 0);
         },
         nullptr,
         {},
         {}},
        {"expand: history files there already",
         true,
         2,
         [&](const std::string& f) {
             for (int d = 1; d <= 2; ++d)
                 for (int g = 0; g < 4; ++g)
                     packedDay(f, g, d, 0);
             // One on each day, for different groups, so a taken name is met both early and late
             // in the range.
             put(f, day(1, 1, ".hst"), BytesOf("host's own"));
             put(f, day(2, 2, ".hst"), BytesOf("host's own"));
         },
         nullptr,
         {},
         {}},
        {"expand: a file added between the passes",
         true,
         3,
         [&](const std::string& f) {
             packedDay(f, 1, 1, 0);
             // Groups 1 to 4 leave group 0 free on day 2; the change adds an archive there, which
             // the job's first look at the folder cannot have seen.
             for (int d = 2; d <= 3; ++d)
                 for (int g = 1; g < 5; ++g)
                     packedDay(f, g, d, 0);
         },
         [&](const std::string& f) { packedDay(f, 0, 2, 0); },
         {},
         {}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::filesystem::remove_all(serial);
        std::filesystem::create_directory(serial);
        shape.make(serial);
        // Both the reference and the compared runs go through here; with nJobs 1 nothing is held,
        // since no thread works ahead of the job.
        auto run = [&](const std::string& folder, UINT nJobs, std::vector<std::string>* pLines) {
            // A thread that works ahead is held as it opens the file, which
            // then changes while no thread has it open: Windows removes no
            // open file.
            const bool bHold = !shape.held.empty() && nJobs > 1;
            // Has to be armed before the job starts, or a thread could get past the open unheld.
            if (bHold)
                TzArmFaultPauseAtOpen(TzFromUtf8(shape.held).c_str());
            CMeddlingLog log(shape.meddle ? std::function<void()>([&] {
                // With no hold the wait is skipped. With one, the change must not begin until a
                // thread has really stopped at the open.
                EXPECT_TRUE(!bHold || TzWaitFaultPaused(60000)) << "no thread opened " << shape.held;
                shape.meddle(folder);
                // Released only after the change, so the held thread goes on to open the name as
                // it now stands.
                TzReleaseFaultPause();
            })
                                          : nullptr);
            TestJob job(folder, -1, shape.nDays, "01/01/2020");
            const HistoryJobResult nResult = shape.bExpand
                                                 ? DecompressHistoryRangeParallel(job.record, &log, nJobs, nNow)
                                                 : CompressAgedHistoryParallel(job.record, &log, nJobs, nNow);
            *pLines = log.m_lines;
            return nResult;
        };
        std::vector<std::string> serialLines;
        const HistoryJobResult nSerial = run(serial, 1, &serialLines);
        const std::map<std::string, Bytes> expected = Contents(serial);
        for (UINT nJobs : {2u, 4u, 64u}) {
            SCOPED_TRACE(std::to_string(nJobs) + " jobs");
            std::filesystem::remove_all(parallel);
            std::filesystem::create_directory(parallel);
            shape.make(parallel);
            std::vector<std::string> lines;
            EXPECT_EQ(run(parallel, nJobs, &lines), nSerial);
            EXPECT_EQ(lines, serialLines);
            // A copy that can be altered, as the next step may take names out of it.
            std::map<std::string, Bytes> contents = Contents(parallel);
            // A name is dropped just when the reference lacks it. If a thread compressed group 3's
            // file before it became a folder, its .hsz is forgiven; had the reference written one
            // too, the bytes would be compared.
            for (const std::string& name : shape.ahead)
                if (!expected.count(name))
                    contents.erase(name);
            EXPECT_TRUE(contents == expected);
        }
    }
}

TEST_F(ParallelHistoryTest, ThePlugInsObserverShowsTheSameMessageBoxesInTheSameOrder)
{
    const int64_t nNow = TodayNoon();
    Populate(serial, nNow);
    Populate(parallel, nNow);
    std::vector<std::string> serialMessages, parallelMessages;
    {
        // One capture per block, so that the boxes of the two runs are collected apart; the
        // messages are copied out before it ends.
        MessageCapture capture;
        TestJob job(serial, -1, 30);
        CJobMessages boxes;
        EXPECT_EQ(CompressAgedHistory(job.record, &boxes, nNow), HISTORY_JOB_DONE);
        serialMessages = capture.Messages();
    }
    {
        MessageCapture capture;
        TestJob job(parallel, -1, 30);
        CJobMessages boxes;
        EXPECT_EQ(CompressAgedHistoryParallel(job.record, &boxes, 8, nNow), HISTORY_JOB_DONE);
        parallelMessages = capture.Messages();
    }
    // Pins the number, since two empty lists would also compare equal.
    EXPECT_EQ(serialMessages.size(), 3u);
    EXPECT_EQ(parallelMessages, serialMessages);
    EXPECT_TRUE(Contents(parallel) == Contents(serial));
}

// Turns the second file of the job into a folder once the first is
// reported, so that the job's second pass parts from its first there; and
// notes, as each file is reported, whether a thread was still writing. The
// thread that took the second file is held as it opens it, so that none has
// it open when it goes (Windows removes no open file).
class CDivergingObserver : public CEventLog {
public:
    // Arms the pause at once, so the observer must be built before the job is started.
    CDivergingObserver(const std::string& folder, const std::string& second) : m_folder(folder), m_second(second)
    {
        TzArmFaultPauseAtOpen(TzFromUtf8(second).c_str());
    }
    // Also covers a job that never reported a first file, where OnFile did not release the pause.
    ~CDivergingObserver() { TzReleaseFaultPause(); }
    void OnFile(const HistoryFileEvent& e) override
    {
        // Logging first makes the count include this event. Partial files are thus noted from the
        // third event on, after the second file, where the passes part.
        CEventLog::OnFile(e);
        // Before the parting the threads work ahead, as they should.
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            if (m_lines.size() > 2 && entry.path().extension() == ".tarnzip-partial")
                m_busy.push_back(TzToUtf8(e.pszName) + " while " + entry.path().filename().string());
        if (m_lines.size() == 1) {
            // The order matters: wait until a thread is held, swap the file for a folder, then let
            // the thread go.
            EXPECT_TRUE(TzWaitFaultPaused(60000)) << "no thread opened " << m_second;
            std::filesystem::remove(m_folder + "/" + m_second);
            std::filesystem::create_directory(m_folder + "/" + m_second);
            TzReleaseFaultPause();
        }
    }
    // One entry for each partial file seen during a report, naming both files, so a failure shows
    // which two overlapped.
    std::vector<std::string> m_busy;

private:
    std::string m_folder, m_second;
};

TEST_F(ParallelHistoryTest, WhenTheFolderChangesBetweenThePassesNoFileIsWrittenTwiceAtOnce)
{
    const int64_t nNow = TodayNoon();
    // Made here without Populate, so the folder holds the four files below and nothing else.
    std::filesystem::create_directory(parallel);
    std::vector<std::string> names;
    // All of one age and differing just in group, so the second name here is also the second file
    // reported.
    for (int i = 0; i < 4; ++i)
        names.push_back(HistoryName(i, DaysBefore(nNow, 40)));
    // Two small files first, then two large ones the threads are still
    // writing when the job reaches them itself.
    std::vector<Bytes> contents = {HistoryContent(names[0]), HistoryContent(names[1]), PseudoRandomBytes(3u << 20, 1),
                                   PseudoRandomBytes(6u << 20, 2)};
    for (int i = 0; i < 4; ++i)
        WriteWholeFile(parallel + "/" + names[i], contents[i]);

    // Comes before the job, as its constructor sets the hold on the second file.
    CDivergingObserver log(parallel, names[1]);
    TestJob job(parallel, -1, 30);
    EXPECT_EQ(CompressAgedHistoryParallel(job.record, &log, 4, nNow), HISTORY_JOB_DONE);
    // Fatal, because the next check indexes into the list.
    ASSERT_EQ(log.m_lines.size(), 4u);
    // " outcome " is nine characters and the outcome one digit, hence the 10 after the name. The
    // rest of the line is left out of the comparison.
    EXPECT_EQ(log.m_lines[1].substr(0, names[1].size() + 10), names[1] + " outcome " + std::to_string(HISTORY_FAILED));
    EXPECT_EQ(log.m_busy, std::vector<std::string>()) << "a thread wrote while the job wrote itself";
    // Index 1 is missing because that name is a folder by now.
    for (int i : {0, 2, 3}) {
        EXPECT_FALSE(FileExistsUtf8(parallel + "/" + names[i])) << names[i];
        const std::string packed = parallel + "/" + names[i].substr(0, 8) + ".hsz";
        // The three rounds share one output name. A failure ends the test here, so bytes of an
        // earlier round are never compared.
        ASSERT_TRUE(TranscodeFileEx(TzFromUtf8(packed).c_str(), TzFromUtf8(parallel + "/back").c_str(), COMPRESS_NONE,
                                    nullptr));
        EXPECT_TRUE(ReadWholeFile(parallel + "/back") == contents[i]) << names[i];
    }
}

TEST_F(ParallelHistoryTest, RefusedJobsStopTheSameWayAndTouchNothing)
{
    const int64_t nNow = TodayNoon();
    Populate(parallel, nNow);
    const std::map<std::string, Bytes> before = Contents(parallel);
    // Two requests refused for different reasons: zero days, and a group number of 300 with an
    // otherwise usable age.
    for (auto [nGroup, nDays] : {std::pair<int, int>(-1, 0), std::pair<int, int>(300, 30)}) {
        CEventLog serialLog, parallelLog;
        // Both jobs may share one folder here, as a refused job leaves it as it was.
        TestJob serialJob(parallel, nGroup, nDays), parallelJob(parallel, nGroup, nDays);
        EXPECT_EQ(CompressAgedHistory(serialJob.record, &serialLog, nNow), HISTORY_JOB_STOPPED);
        EXPECT_EQ(CompressAgedHistoryParallel(parallelJob.record, &parallelLog, 4, nNow), HISTORY_JOB_STOPPED);
        EXPECT_EQ(parallelLog.m_lines, serialLog.m_lines);
        // A single line shows that the job gave up as a whole and did not report file after file.
        ASSERT_EQ(parallelLog.m_lines.size(), 1u);
    }
    // Checked once against the state before both rounds, so a change made by any of the four runs
    // would show.
    EXPECT_TRUE(Contents(parallel) == before);
}

} // namespace
