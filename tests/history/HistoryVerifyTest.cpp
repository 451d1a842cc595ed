/*
 * Verifies archives in small folders built on disk and checks what is reported for each. A scan of
 * the folder gives PlanHistoryVerify its list, and RunHistoryVerify then reads the files, fills in
 * those same items and returns how many are not whole. The files must therefore be written before
 * the scan, while one removed after the plan is noticed only by the run. The items are checked by
 * position, so their order by day matters as much as their outcomes.
 */
#include "history/HistoryFolderFixture.h"

#include "history/HistoryVerify.h"

#include <algorithm>
#include <atomic>

namespace {

// A folder with one archive of each kind verify tells apart, by day:
// 1 whole alone, 2 whole beside its history file, 3 stale (a byte of the
// history file changed since), 4 stale (the history file grew), 5 damaged
// (cut short), 6 damaged (not a compressed file at all), 7 a history file
// alone, which has nothing to verify.
struct VerifyFolder {
    ScratchFolder folder;
    CHistoryFolder history;

    VerifyFolder()
    {
        auto name = [](int nDay, const char* pszExt) { return HistoryName(0x0A, 2015, 3, nDay, pszExt); };
        // Empty bytes mean that the file is not written, which is how a day gets only one of the
        // two.
        auto write = [&](int nDay, const Bytes& plain, const Bytes& archive) {
            if (!plain.empty())
                WriteWholeFile(folder / name(nDay, ".hst"), plain);
            if (!archive.empty())
                WriteWholeFile(folder / name(nDay, ".hsz"), archive);
        };
        auto data = [&](int nDay) { return HistoryContent(name(nDay, ".hst")); };
        write(1, Bytes(), Archive(data(1)));
        write(2, data(2), Archive(data(2)));
        // The archive is made from the data before the change. XOR with a nonzero value always
        // alters the byte, so the first difference lies at offset 100.
        Bytes changed = data(3);
        changed[100] ^= 0x55;
        write(3, changed, Archive(data(3)));
        Bytes grown = data(4);
        grown.push_back('!');
        write(4, grown, Archive(data(4)));
        // Half of the compressed bytes still begin like a container, so the verdict is a short
        // payload and not a foreign file.
        Bytes cut = Archive(data(5));
        cut.resize(cut.size() / 2);
        write(5, Bytes(), cut);
        write(6, Bytes(), BytesOf("plain text under an archive's name"));
        write(7, data(7), Bytes());
        HistoryFolderOptions options;
        options.nNow = FixtureNow();
        // An ASSERT would not compile here, since it returns from the function and a constructor
        // cannot return a value.
        EXPECT_EQ(HISTORY_SCAN_OK, history.Scan(TzFromUtf8(folder.Path()).c_str(), options));
    }
};

// An offset of 0 stands for none to check. For the grown file of day 4 the test therefore leaves
// the reported offset alone.
struct Expected {
    int nDay;
    HistoryVerifyOutcome nOutcome;
    ContainerVerdict nVerdict;
    uint64_t nDifferAt;
};

// Indexed with the position in the plan, so the rows must stay in day order. Day 7 has no row
// because it has no archive. A stale archive has a whole container: only its history file differs.
const Expected g_expected[] = {
    {1, HISTORY_VERIFY_WHOLE, CONTAINER_WHOLE, 0},           {2, HISTORY_VERIFY_WHOLE, CONTAINER_WHOLE, 0},
    {3, HISTORY_VERIFY_STALE, CONTAINER_WHOLE, 100},         {4, HISTORY_VERIFY_STALE, CONTAINER_WHOLE, 0},
    {5, HISTORY_VERIFY_DAMAGED, CONTAINER_PAYLOAD_SHORT, 0}, {6, HISTORY_VERIFY_DAMAGED, CONTAINER_NOT_CONTAINER, 0},
};

TEST(HistoryVerifyTest, DamagedAndStaleArchivesInPlanOrderWhateverTheThreads)
{
    VerifyFolder fixture;
    for (UINT nJobs : {1u, 3u, 16u}) {
        SCOPED_TRACE("jobs " + std::to_string(nJobs));
        // Planned anew for each count, because the run writes its results into the items.
        std::vector<HistoryVerifyItem> items = PlanHistoryVerify(fixture.history);
        // Guards the loop below, which would otherwise read past the six expected rows.
        ASSERT_EQ(6u, items.size());
        HistoryVerifyOptions options;
        options.nJobs = nJobs;
        // Days 3 to 6: the two stale archives count as well as the two damaged ones.
        EXPECT_EQ(4u, RunHistoryVerify(TzFromUtf8(fixture.folder.Path()).c_str(), items, options));
        for (size_t i = 0; i < items.size(); ++i) {
            const Expected& e = g_expected[i];
            SCOPED_TRACE("day " + std::to_string(e.nDay));
            EXPECT_EQ(e.nDay, items[i].date.nDay);
            EXPECT_EQ(e.nOutcome, items[i].nOutcome);
            EXPECT_EQ(e.nVerdict, items[i].check.m_nVerdict);
            if (e.nOutcome == HISTORY_VERIFY_STALE && e.nDifferAt) {
                EXPECT_EQ(e.nDifferAt, items[i].nDifferAt);
            }
        }
        // The grown history file is told apart by its size, without a read.
        EXPECT_EQ(items[3].nPlainBytes, items[3].check.m_nDataBytes + 1);
    }
}

// Each file is taken by one thread and heard of once, with the bytes read.
struct HeardProgress {
    std::atomic<int> nCalls {0};
    std::atomic<size_t> nMaxDone {0};
    std::atomic<uint64_t> nMaxBytes {0};

    // Static, so that it fits a plain function pointer; the object comes back through pContext.
    static void Hear(size_t nDone, size_t, uint64_t nBytes, void* pContext)
    {
        HeardProgress& self = *static_cast<HeardProgress*>(pContext);
        ++self.nCalls;
        self.nMaxDone = std::max<size_t>(self.nMaxDone, nDone);
        self.nMaxBytes = std::max<uint64_t>(self.nMaxBytes, nBytes);
    }
};

TEST(HistoryVerifyTest, EachArchiveIsTestedOnceAndHeardOf)
{
    VerifyFolder fixture;
    std::vector<HistoryVerifyItem> items = PlanHistoryVerify(fixture.history);
    HistoryVerifyOptions options;
    options.nJobs = 4;
    HeardProgress heard;
    options.pfnProgress = HeardProgress::Hear;
    options.pProgressContext = &heard;
    RunHistoryVerify(TzFromUtf8(fixture.folder.Path()).c_str(), items, options);
    // One call for each item, not for each file read: day 2 has two files and is heard of once.
    EXPECT_EQ((int)items.size(), heard.nCalls.load());
    EXPECT_EQ(items.size(), heard.nMaxDone.load());
    uint64_t nBytes = 0;
    // A history file adds its size only where there is one, so day 1 counts its archive alone.
    for (const HistoryVerifyItem& item : items)
        nBytes += item.nArchiveBytes + (item.strPlain.empty() ? 0 : item.nPlainBytes);
    // The callback is given a running total, so its largest value must be the sum over all items.
    EXPECT_EQ(nBytes, heard.nMaxBytes.load());
}

TEST(HistoryVerifyTest, AnArchiveGoneSinceTheScanIsUnreadable)
{
    VerifyFolder fixture;
    std::vector<HistoryVerifyItem> items = PlanHistoryVerify(fixture.history);
    // Removed after the plan was made, so the item is still in the list and the run meets a
    // missing file.
    std::remove((fixture.folder / HistoryName(0x0A, 2015, 3, 1, ".hsz")).c_str());
    // The four from before and day 1, which was whole until its archive went.
    EXPECT_EQ(5u, RunHistoryVerify(TzFromUtf8(fixture.folder.Path()).c_str(), items));
    EXPECT_EQ(HISTORY_VERIFY_UNREADABLE, items[0].nOutcome);
    EXPECT_NE(0, items[0].lOsError);
}

// An archive that holds all of its history file and more is not stale: the
// history file was cut or replaced; one that holds more but other bytes is.
TEST(HistoryVerifyTest, AnArchiveHoldingMoreThanItsHistoryFileIsToldApart)
{
    ScratchFolder folder;
    auto name = [](int nDay, const char* pszExt) { return HistoryName(0x0A, 2015, 3, nDay, pszExt); };
    const Bytes data = HistoryContent(name(1, ".hst"));
    const Bytes half(data.begin(), data.begin() + (long)data.size() / 2);
    // As short as the half, but with a byte changed at offset 10. The size alone would put both
    // days in the same class; the bytes have to be compared to tell them apart.
    Bytes other = half;
    other[10] ^= 0x55;
    WriteWholeFile(folder / name(1, ".hsz"), Archive(data));
    WriteWholeFile(folder / name(1, ".hst"), half);
    WriteWholeFile(folder / name(2, ".hsz"), Archive(data));
    WriteWholeFile(folder / name(2, ".hst"), other);
    CHistoryFolder history;
    HistoryFolderOptions options;
    options.nNow = FixtureNow();
    ASSERT_EQ(HISTORY_SCAN_OK, history.Scan(TzFromUtf8(folder.Path()).c_str(), options));
    std::vector<HistoryVerifyItem> items = PlanHistoryVerify(history);
    ASSERT_EQ(2u, items.size());
    // An archive that holds more is not stale, yet it counts among those that are not whole.
    EXPECT_EQ(2u, RunHistoryVerify(TzFromUtf8(folder.Path()).c_str(), items));
    EXPECT_EQ(HISTORY_VERIFY_MORE, items[0].nOutcome);
    EXPECT_EQ(HISTORY_VERIFY_STALE, items[1].nOutcome);
    EXPECT_EQ(10u, items[1].nDifferAt);
}

} // namespace
