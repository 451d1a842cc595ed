// tarnzip_status_bench: how long "tarnzip history status" takes on a big
// folder once the folder is in the cache.
//
//   tarnzip_status_bench [--years N] [--groups N] [--reps N] [--dir DIR]
//
// Makes a folder of N years of N groups (default 20 and 16: about 117,000
// names) in DIR (default: a fresh folder under /dev/shm, else /tmp): every
// day's file compressed, the last 30 days plain, every 97th day both, every
// 211th missing. Then times, with a warm-up run first, the median of the
// repetitions of: the folder's listing alone, the scan without and with the
// archives' headers (listing, names, dates, headers on every processor,
// totals) in the history model, the library's status, the status and the
// calendar, the status and the JSON. Prints
// one "name: value" line per figure.
#include "cli/HistoryStatusView.h"
#include "history/HistoryFolder.h"
#include "platform/FolderListing.h"
#include "platform/LocalTime.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double MedianSeconds(int nReps, const std::function<void()>& run)
{
    run(); // warm-up: the folder and the time zone in the cache
    std::vector<double> times;
    for (int i = 0; i < nReps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

size_t MakeFolder(const std::string& dir, int nYears, int nGroups, int64_t nNow)
{
    const int64_t nToday = nNow - nNow % 86400;
    const int nDays = nYears * 365;
    size_t nNames = 0;
    for (int nGroup = 0; nGroup < nGroups; ++nGroup)
        for (int nBack = 0; nBack < nDays; ++nBack) {
            if (nBack % 211 == 5)
                continue;
            TzDateTime local;
            TzLocalTime(nToday - (int64_t)nBack * 86400 + 43200, &local);
            char szStem[16];
            std::snprintf(szStem, sizeof szStem, "%02X%02d%02d%02d", nGroup, local.nYear % 100, local.nMonth,
                          local.nDay);
            const bool bPlain = nBack < 30 || nBack % 97 == 0;
            const bool bCompressed = nBack >= 30;
            for (int k = 0; k < 2; ++k) {
                if (!(k ? bCompressed : bPlain))
                    continue;
                const std::string path = dir + "/" + szStem + (k ? ".hsz" : ".hst");
                if (FILE* pFile = std::fopen(path.c_str(), "wb")) {
                    // Sizes differ, as real files' do; an archive's header
                    // agrees with its size, as the scan reads it.
                    const unsigned nPayload = 1 + (unsigned)(nBack + nGroup) % 8;
                    if (k) {
                        const unsigned char header[16] = {
                            '*', '*', '+', '+', 'L', 'Z', 'W', ' ', 40, 0, 0, 0, (unsigned char)nPayload, 0, 0, 0};
                        std::fwrite(header, 1, sizeof header, pFile);
                    }
                    std::fwrite(szStem, 1, nPayload, pFile);
                    std::fclose(pFile);
                    ++nNames;
                }
            }
        }
    return nNames;
}

} // namespace

int main(int argc, char** argv)
{
    int nYears = 20, nGroups = 16, nReps = 9;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--years")
            nYears = std::atoi(argv[++i]);
        else if (i + 1 < argc && arg == "--groups")
            nGroups = std::atoi(argv[++i]);
        else if (i + 1 < argc && arg == "--reps")
            nReps = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && arg == "--dir")
            dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: tarnzip_status_bench [--years N] [--groups N] [--reps N] [--dir DIR]\n");
            return 2;
        }
    }
    bool bOwnFolder = false;
    if (dir.empty()) {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/tarnzip-status-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data()))
            return 1;
        dir = name.data();
        bOwnFolder = true;
    }
    const int64_t nNow = TzCurrentTime();
    const size_t nNames = MakeFolder(dir, nYears, nGroups, nNow);
    const TzString folder = TzFromUtf8(dir);
    HistoryFolderOptions options;
    options.nNow = nNow;

    std::printf("# %s: %zu names, %d years of %d groups, median of %d runs\n", dir.c_str(), nNames, nYears, nGroups,
                nReps);
    std::printf("status.names: %zu\n", nNames);
    std::vector<TzFolderEntry> entries;
    std::printf("status.listing.ms: %.1f\n",
                1000 * MedianSeconds(nReps, [&] { TzListFolder(folder.c_str(), &entries); }));
    CHistoryFolder history;
    std::printf("status.cores: %u\n", TzProcessorCount());
    HistoryFolderOptions unchecked = options;
    unchecked.bCheckArchives = false;
    std::printf("status.scan-without-headers.ms: %.1f\n",
                1000 * MedianSeconds(nReps, [&] { history.Scan(folder.c_str(), unchecked); }));
    std::printf("status.scan-model.ms: %.1f\n",
                1000 * MedianSeconds(nReps, [&] { history.Scan(folder.c_str(), options); }));
    // The rest as the tool runs it: the library's status, then the views.
    tarnzip::history::Query query;
    query.now = nNow;
    const std::filesystem::path path = std::filesystem::u8path(dir);
    tarnzip::history::Status status;
    std::printf("status.scan.ms: %.1f\n",
                1000 * MedianSeconds(nReps, [&] { status = tarnzip::history::status(path, query); }));
    std::printf("status.damaged: %u\n", status.totals.damaged_days);
    size_t nChars = 0;
    std::printf("status.scan-calendar.ms: %.1f\n", 1000 * MedianSeconds(nReps, [&] {
                                                       status = tarnzip::history::status(path, query);
                                                       nChars = RenderHistoryCalendar(status, false).size() +
                                                                RenderHistoryTotals(status).size();
                                                   }));
    std::printf("status.calendar.bytes: %zu\n", nChars);
    std::printf("status.scan-json.ms: %.1f\n", 1000 * MedianSeconds(nReps, [&] {
                                                   status = tarnzip::history::status(path, query);
                                                   nChars = RenderHistoryStatusJson(status).size();
                                               }));
    std::printf("status.json.bytes: %zu\n", nChars);
    if (bOwnFolder)
        std::filesystem::remove_all(dir);
    return 0;
}
