// A batch job over a small history folder with the N-th file operation
// failing, for every N the job makes: no history file is lost or changed,
// no destination stands half-written under its final name, every failure is
// reported for its file, and the job still ends with its status.
#include "ReliabilitySupport.h"

#include "history/HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "platform/FaultInjection.h"

#include <cerrno>
#include <algorithm>
#include <filesystem>

namespace {

struct HistoryFile {
    std::string name; // ".hst"
    Bytes content;
    Bytes packed; // what a compression of content writes
    std::string Compressed() const { return name.substr(0, 8) + ".hsz"; }
};

// Also keeps which compressed files' history files could not be deleted.
class CFaultObserver : public CRecordingObserver {
public:
    void OnFile(const HistoryFileEvent& event) override
    {
        CRecordingObserver::OnFile(event);
        if (event.lDeleteError)
            m_deleteFailed.push_back(TzToUtf8(event.pszName));
    }
    bool DeleteFailed(const std::string& name) const
    {
        return std::find(m_deleteFailed.begin(), m_deleteFailed.end(), name) != m_deleteFailed.end();
    }
    std::vector<std::string> m_deleteFailed;
};

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Several groups on four consecutive days, most files larger than the
// codec's 32000-byte buffer, so that reads, writes and flushes come in
// several pieces.
std::vector<HistoryFile> HistoryFolder(int64_t nNow)
{
    const struct {
        int nGroup, nDaysAgo;
        size_t nSize;
    } files[] = {{0x01, 43, 70000}, {0xFF, 43, 5000},  {0x0A, 42, 45000},
                 {0x01, 41, 33000}, {0x0A, 40, 40000}, {0xFF, 40, 900}};
    std::vector<HistoryFile> folder;
    for (const auto& f : files) {
        HistoryFile file;
        file.name = HistoryName(f.nGroup, DaysBefore(nNow, f.nDaysAgo));
        file.content = RepetitiveText(f.nSize);
        Bytes noise = PseudoRandomBytes(f.nSize / 20, (uint32_t)f.nSize);
        file.content.insert(file.content.begin() + (long)(f.nSize / 2), noise.begin(), noise.end());
        file.packed = PackedAs(COMPRESS_LZW, file.content);
        folder.push_back(file);
    }
    return folder;
}

TEST(BatchFaultTest, EveryFailingFileOperationOfABatchJobLosesNothingAndIsReported)
{
    const int64_t nNow = TodayNoon();
    const std::vector<HistoryFile> files = HistoryFolder(nNow);
    const std::string recent = HistoryName(0x0A, DaysBefore(nNow, 10));
    const Bytes recentContent = RepetitiveText(40000);
    const TzDateTime firstDay = DaysBefore(nNow, 43);
    char szFirstDay[16];
    std::snprintf(szFirstDay, sizeof szFirstDay, "%02d/%02d/%04d", firstDay.nMonth, firstDay.nDay, firstDay.nYear);

    struct Direction {
        const char* pszName;
        bool bCompress;
    } directions[] = {{"batch compression", true}, {"batch expansion", false}};

    for (const Direction& d : directions) {
        SCOPED_TRACE(d.pszName);
        ScratchFolder folder;
        auto reset = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                std::filesystem::remove_all(entry.path());
            for (const HistoryFile& f : files) {
                if (d.bCompress)
                    WriteWholeFile(folder / f.name, f.content);
                else
                    WriteWholeFile(folder / f.Compressed(), f.packed);
            }
            WriteWholeFile(folder / recent, recentContent);
        };
        auto run = [&](CFaultObserver& observer) {
            TestJob job(folder.Path(), -1, d.bCompress ? 30 : 4, szFirstDay);
            return d.bCompress ? CompressAgedHistory(job.record, &observer, nNow)
                               : DecompressHistoryRange(job.record, &observer, nNow);
        };

        // A clean run: how many operations there are, and the end state.
        reset();
        CFaultObserver clean;
        TzArmFault(TZ_FAULT_ALL, 0, EIO);
        ASSERT_EQ(run(clean), HISTORY_JOB_DONE);
        const long nOps = TzFaultCount();
        TzDisarmFault();
        ASSERT_EQ(clean.Names(HISTORY_DONE).size(), files.size());
        ASSERT_GT(nOps, (long)(files.size() * 5));

        for (long n = 1; n <= nOps; ++n) {
            SCOPED_TRACE("failing operation " + std::to_string(n) + " of " + std::to_string(nOps));
            reset();
            CFaultObserver observer;
            TzArmFault(TZ_FAULT_ALL, n, n % 2 ? EIO : ENOSPC);
            const int nStatus = run(observer);
            EXPECT_EQ(TzFaultsFired(), 1) << "the operation did not fail";
            TzDisarmFault();
            EXPECT_EQ(nStatus, HISTORY_JOB_DONE);

            int nLeftovers = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
                const std::string name = entry.path().filename().string();
                bool bKnown = name == recent;
                for (const HistoryFile& f : files)
                    bKnown |= name == f.name || name == f.Compressed();
                if (!bKnown) {
                    EXPECT_TRUE(EndsWith(name, ".tarnzip-partial")) << name;
                    ++nLeftovers;
                }
            }
            // Only a failed removal of its own temporary file leaves one.
            EXPECT_LE(nLeftovers, 1);
            EXPECT_EQ(ReadWholeFile(folder / recent), recentContent);

            for (const HistoryFile& f : files) {
                SCOPED_TRACE(f.name);
                const bool bHst = FileExistsUtf8(folder / f.name), bHsz = FileExistsUtf8(folder / f.Compressed());
                const Bytes packed = bHsz ? ReadWholeFile(folder / f.Compressed()) : Bytes();
                // Whatever stands under a final name is complete.
                if (bHst) {
                    EXPECT_EQ(ReadWholeFile(folder / f.name), f.content);
                }
                // The encoder is deterministic: complete is exactly these bytes.
                if (bHsz) {
                    EXPECT_EQ(packed, f.packed);
                }
                const RecordedFile* pEvent = observer.Find(d.bCompress ? f.name : f.Compressed());
                ASSERT_NE(pEvent, nullptr) << "the job went on to every file";
                if (d.bCompress) {
                    EXPECT_TRUE(bHst || bHsz) << "lost";
                    const bool bFinished = !bHst && bHsz;
                    if (pEvent->nOutcome == HISTORY_FAILED) {
                        EXPECT_NE(pEvent->nFailure, TRANSCODE_OK);
                        EXPECT_TRUE(bHst && !bHsz) << "a failed file stays as it was";
                    } else if (!bFinished) {
                        // Compressed, but the history file could not go:
                        // reported too (lDeleteError), and nothing is lost.
                        EXPECT_EQ(pEvent->nOutcome, HISTORY_DONE);
                        EXPECT_TRUE(observer.DeleteFailed(f.name));
                        EXPECT_TRUE(bHst && bHsz);
                    }
                } else {
                    EXPECT_EQ(packed, f.packed) << "the compressed file stays";
                    if (pEvent->nOutcome == HISTORY_FAILED) {
                        EXPECT_NE(pEvent->nFailure, TRANSCODE_OK);
                        EXPECT_FALSE(bHst) << "no history file from a failed expansion";
                    } else {
                        EXPECT_EQ(pEvent->nOutcome, HISTORY_DONE);
                        EXPECT_TRUE(bHst) << "expanded";
                    }
                }
            }
        }
    }
}

} // namespace
