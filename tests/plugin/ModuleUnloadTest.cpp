// Unloading the shared library (dlclose) while a job runs: the unload waits
// for the worker without deadlock, the job stops between blocks or files,
// no partial file stays under a final name, no history file is lost, the
// library is really unmapped and the process carries on; a reload starts
// idle.
#include "TestSupport.h"

#include "transcode/Transcode.h"
#include "plugin/ZipTypes.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Loads the plug-in at run time, starts compression or expansion jobs through its exported
// functions and unloads it at chosen moments. CPlugin owns the handle and the looked-up functions,
// while WaitFor polls the folder or the status until a job has reached the wanted point. After the
// unload the tests inspect the folder: partial files, sources, and finished results expanded by
// the transcoder linked into the test program. Each test ends with a fresh load that has to start
// idle and finish a small job. A test can begin only when the library is not mapped, so every load
// must be matched by an unload.
typedef int (*PFN_ZIP_FUNCTION)(int, int, const WCHAR*, const WCHAR*, const WCHAR*, int, int);
typedef int (*PFN_GET_ZIP_STATUS)();

class CPlugin {
public:
    // Covers tests that leave early through a failed ASSERT. After an explicit Unload the handle
    // is null and nothing is closed twice.
    ~CPlugin()
    {
        if (m_hModule)
            Unload();
    }
    // When a function is missing this returns false but keeps the handle, which the destructor
    // then closes.
    bool Load()
    {
        m_hModule = dlopen(TZ_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!m_hModule)
            return false;
        m_pfnZipFunction = reinterpret_cast<PFN_ZIP_FUNCTION>(dlsym(m_hModule, "ZipFunction"));
        m_pfnGetZipStatus = reinterpret_cast<PFN_GET_ZIP_STATUS>(dlsym(m_hModule, "GetZipStatus"));
        return m_pfnZipFunction && m_pfnGetZipStatus;
    }
    // Needs a loaded library. The function pointers keep their old values, so Start and Status
    // must not be called again before another Load.
    void Unload()
    {
        dlclose(m_hModule);
        m_hModule = nullptr;
    }
    static bool IsMapped()
    {
        // RTLD_NOLOAD yields a handle only if the library is already in the process and never
        // loads it. A handle obtained this way adds a reference, so it has to be closed again or
        // the check itself would keep the library mapped.
        void* hModule = dlopen(TZ_PLUGIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (hModule)
            dlclose(hModule);
        return hModule != nullptr;
    }
    int Start(int nOperation, int nMode, const std::string& path, const std::string& target, int nDays,
              const char* pszDate = nullptr)
    {
        const TzString wPath = TzFromUtf8(path), wTarget = TzFromUtf8(target), date = TzFromUtf8(pszDate);
        return m_pfnZipFunction(nOperation, nMode, pszDate ? date.c_str() : nullptr, wPath.c_str(), wTarget.c_str(), -1,
                                nDays);
    }
    int Status() { return m_pfnGetZipStatus(); }

private:
    void* m_hModule = nullptr;
    PFN_ZIP_FUNCTION m_pfnZipFunction = nullptr;
    PFN_GET_ZIP_STATUS m_pfnGetZipStatus = nullptr;
};

// Checks about every millisecond, by default for at least 20 seconds, and returns as soon as the
// condition holds. The last call after the loop catches a change during the final sleep.
bool WaitFor(const std::function<bool()>& condition, int nMilliseconds = 20000)
{
    for (int i = 0; i < nMilliseconds; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// ReadWholeFile goes character by character, too slow for these sizes in a
// debug build.
Bytes ReadBig(const std::string& path)
{
    // A file that can't be opened gives empty data, just like an empty file; callers compare with
    // non-empty content, so a missing file shows up as a mismatch.
    Bytes data;
    if (FILE* pFile = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[1 << 16];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0;)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(pFile);
    }
    return data;
}

// Looks only at the last extension and only in this folder, not in subfolders. The order of the
// names is unspecified.
std::vector<std::string> PartialFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tarnzip-partial")
            names.push_back(entry.path().filename().string());
    return names;
}

// The data a compressed file holds, expanded by this program's own copy of
// the transcoder; empty when it cannot be expanded.
Bytes Expanded(const ScratchFolder& folder, const std::string& name)
{
    // The scratch name "check.out" is used for each expansion and removed afterwards, so it
    // doesn't linger among the files the tests examine.
    if (!TranscodeFileEx(folder.Wide(name).c_str(), folder.Wide("check.out").c_str(), -1, nullptr))
        return Bytes();
    Bytes data = ReadBig(folder / "check.out");
    std::filesystem::remove(folder / "check.out");
    return data;
}

class ModuleUnloadTest : public ::testing::Test {
protected:
    // A library still mapped from an earlier test would make the later checks meaningless; a fatal
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(CPlugin::IsMapped()); }

    // A reload is idle and runs a job to its end.
    void ExpectAFreshLoadWorks()
    {
        CPlugin plugin;
        ASSERT_TRUE(plugin.Load());
        EXPECT_EQ(plugin.Status(), ZIP_STATUS_IDLE);
        WriteWholeFile(folder / "small", BytesOf("after the reload"));
        ASSERT_EQ(plugin.Start(ZIP_OP_COMPRESS, 0, folder / "small", folder / "small.tz", 0), ZIP_START_OK);
        // Waits for the end of running rather than for success, so a failed job shows up at once
        // in the next check instead of using up the timeout.
        EXPECT_TRUE(WaitFor([&] { return plugin.Status() != ZIP_STATUS_RUNNING; }));
        EXPECT_EQ(plugin.Status(), ZIP_STATUS_DONE);
        EXPECT_EQ(Expanded(folder, "small.tz"), BytesOf("after the reload"));
        plugin.Unload();
        EXPECT_FALSE(CPlugin::IsMapped());
    }

    ScratchFolder folder;
    MessageCapture messages;
};

TEST_F(ModuleUnloadTest, UnloadDuringASingleFileJobStopsItAndLeavesNoFile)
{
    // 16u << 20 is 16,777,216 bytes, which keeps the job busy long enough to be interrupted; the
    // status check before the unload confirms that it was.
    const Bytes data = PseudoRandomBytes(16u << 20, 11);
    WriteWholeFile(folder / "big", data);
    // Prepared with the test program's own transcoder, so the expansion job has a valid source
    // that doesn't depend on the plug-in.
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("big").c_str(), folder.Wide("big.lzw").c_str(), 2, nullptr));
    const Bytes packed = ReadBig(folder / "big.lzw");
    const struct {
        int nOperation;
        const char *pszSource, *pszTarget;
    } jobs[] = {{ZIP_OP_COMPRESS, "big", "out.lzw"}, {ZIP_OP_DECOMPRESS, "big.lzw", "out"}};
    for (const auto& job : jobs) {
        CPlugin plugin;
        ASSERT_TRUE(plugin.Load());
        ASSERT_EQ(plugin.Start(job.nOperation, 0, folder / job.pszSource, folder / job.pszTarget, 0), ZIP_START_OK);
        // The partial file's appearance shows that the worker has begun its output, which a
        // running status alone would not.
        ASSERT_TRUE(WaitFor([&] { return PartialFiles(folder.Path()).size() == 1; }));
        const std::string partial = folder / PartialFiles(folder.Path())[0];
        // rfind with position 0 is a prefix test: for the target "out.lzw" the partial file must
        // sit in the same folder and begin with "out.lzw.".
        EXPECT_EQ(partial.rfind(folder / (std::string(job.pszTarget) + "."), 0), 0u) << partial;
        ASSERT_EQ(plugin.Status(), ZIP_STATUS_RUNNING) << "the unload comes in the middle of the job";
        plugin.Unload();

        EXPECT_FALSE(CPlugin::IsMapped()) << "the library was unmapped";
        EXPECT_FALSE(FileExistsUtf8(partial));
        EXPECT_FALSE(FileExistsUtf8(folder / job.pszTarget));
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of bytes.
        EXPECT_TRUE(ReadBig(folder / "big") == data);
        EXPECT_TRUE(ReadBig(folder / "big.lzw") == packed);
    }
    // Had the worker outlived the unload, it would now run unmapped code.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(messages.Messages().empty());
    ExpectAFreshLoadWorks();
}

class HistoryUnloadTest : public ModuleUnloadTest {
protected:
    static constexpr int HISTORY_FILES = 24;
    // Index 0 with "hst" gives "01200101.hst" and index 23 gives "01200124.hst"; the two-digit
    // field keeps the names in numerical order when sorted.
    static std::string Name(int i, const char* pszExtension)
    {
        char sz[32];
        std::snprintf(sz, sizeof sz, "012001%02d.%s", i + 1, pszExtension);
        return sz;
    }
    // Content depends only on the index, so it can be generated again for comparison instead of
    // holding 24 blocks of 2 MiB in memory.
    static Bytes Content(int i) { return PseudoRandomBytes(2u << 20, 100 + i); }
};

TEST_F(HistoryUnloadTest, UnloadDuringABatchCompressionLosesNoHistoryFile)
{
    for (int i = 0; i < HISTORY_FILES; ++i)
        WriteWholeFile(folder / Name(i, "hst"), Content(i));
    CPlugin plugin;
    ASSERT_TRUE(plugin.Load());
    ASSERT_EQ(plugin.Start(ZIP_OP_COMPRESS, ZIP_MODE_BATCH, folder.Path(), "", 1), ZIP_START_OK);
    // The first finished file proves that the batch is under way while, as the count further down
    // confirms, others are still waiting.
    ASSERT_TRUE(WaitFor([&] { return FileExistsUtf8(folder / Name(0, "hsz")); }));
    plugin.Unload();
    EXPECT_FALSE(CPlugin::IsMapped());

    EXPECT_TRUE(PartialFiles(folder.Path()).empty());
    int nLeft = 0;
    for (int i = 0; i < HISTORY_FILES; ++i) {
        const bool bHistory = FileExistsUtf8(folder / Name(i, "hst"));
        nLeft += bHistory;
        if (bHistory) {
            EXPECT_TRUE(ReadBig(folder / Name(i, "hst")) == Content(i)) << Name(i, "hst");
        }
        // For each index either the original or a complete compressed copy must exist. Both
        // together are allowed, since the unload can fall between finishing the copy and removing
        // the original; neither means lost data.
        if (FileExistsUtf8(folder / Name(i, "hsz"))) {
            EXPECT_TRUE(Expanded(folder, Name(i, "hsz")) == Content(i)) << Name(i, "hsz") << " is complete";
        } else {
            EXPECT_TRUE(bHistory) << Name(i, "hst") << " is gone without its compressed copy";
        }
    }
    EXPECT_GT(nLeft, 0) << "the job was stopped before its end";
    EXPECT_TRUE(messages.Messages().empty());
    ExpectAFreshLoadWorks();
}

TEST_F(HistoryUnloadTest, UnloadDuringABatchExpansionLeavesOnlyCompleteFiles)
{
    for (int i = 0; i < HISTORY_FILES; ++i) {
        WriteWholeFile(folder / "stage", Content(i));
        ASSERT_TRUE(TranscodeFileEx(folder.Wide("stage").c_str(), folder.Wide(Name(i, "hsz")).c_str(), 2, nullptr));
    }
    // The staging file goes before the job starts, so the batch sees nothing but the .hsz files.
    std::filesystem::remove(folder / "stage");
    CPlugin plugin;
    ASSERT_TRUE(plugin.Load());
    ASSERT_EQ(plugin.Start(ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, folder.Path(), "", HISTORY_FILES, "01/01/2020"),
              ZIP_START_OK);
    ASSERT_TRUE(WaitFor([&] { return FileExistsUtf8(folder / Name(0, "hst")); }));
    plugin.Unload();
    EXPECT_FALSE(CPlugin::IsMapped());

    EXPECT_TRUE(PartialFiles(folder.Path()).empty());
    int nExpanded = 0;
    for (int i = 0; i < HISTORY_FILES; ++i) {
        // A missing .hst only means that the batch had not got that far; one that is present must
        // be whole.
        if (FileExistsUtf8(folder / Name(i, "hst"))) {
            ++nExpanded;
            EXPECT_TRUE(ReadBig(folder / Name(i, "hst")) == Content(i)) << Name(i, "hst");
        }
        EXPECT_TRUE(FileExistsUtf8(folder / Name(i, "hsz"))) << "compressed files stay";
    }
    EXPECT_LT(nExpanded, HISTORY_FILES) << "the job was stopped before its end";
    EXPECT_TRUE(messages.Messages().empty());
    ExpectAFreshLoadWorks();
}

TEST_F(ModuleUnloadTest, ManyLoadsAndUnloadsInARow)
{
    // Unloads with no job, after a finished job (its thread object is
    // disposed of) and in the middle of one, at varying moments.
    WriteWholeFile(folder / "src", PseudoRandomBytes(6u << 20, 3));
    // The remainder by 3 picks the case: 0 starts no job, 1 waits for the job to finish, 2 unloads
    // after a short delay. Thirty rounds give ten of each.
    for (int i = 0; i < 30; ++i) {
        CPlugin plugin;
        ASSERT_TRUE(plugin.Load()) << i;
        ASSERT_EQ(plugin.Status(), ZIP_STATUS_IDLE) << i;
        if (i % 3 != 0) {
            ASSERT_EQ(plugin.Start(ZIP_OP_COMPRESS, 0, folder / "src", folder / "dst", 0), ZIP_START_OK) << i;
        }
        if (i % 3 == 1) {
            ASSERT_TRUE(WaitFor([&] { return plugin.Status() == ZIP_STATUS_DONE; })) << i;
        }
        // The delay varies from 0 to 6 ms: rounds 2, 5, 8 and 11 wait 2, 5, 1 and 4 ms, so the
        // unload meets the worker at different stages.
        if (i % 3 == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
        plugin.Unload();
        ASSERT_FALSE(CPlugin::IsMapped()) << i;
        ASSERT_TRUE(PartialFiles(folder.Path()).empty()) << i;
        // A finished job leaves its target behind, and the next round should start without one. In
        // rounds that produced none, the call does nothing.
        std::filesystem::remove(folder / "dst");
    }
    ExpectAFreshLoadWorks();
}

} // namespace
