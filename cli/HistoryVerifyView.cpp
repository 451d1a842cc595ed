#include "cli/HistoryVerifyView.h"

#include "cli/HistoryStatusView.h"
#include "cli/ToolJson.h"
#include "cli/ToolOutput.h"
#include "platform/File.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

typedef nlohmann::ordered_json Json;

const char* const g_rgszOutcome[HISTORY_VERIFY_OUTCOMES] = {"whole",      "damaged",    "stale",
                                                            "unreadable", "holds more", "not a file"};

std::string ProblemText(const HistoryVerifyItem& item)
{
    switch (item.nOutcome) {
    case HISTORY_VERIFY_WHOLE:
        return "";
    case HISTORY_VERIFY_DAMAGED:
        return CheckText(item.check);
    case HISTORY_VERIFY_MORE:
        return "holds " + std::to_string(item.check.m_nDataBytes) + " bytes of data, " + TzToUtf8(item.strPlain) +
               " only its first " + std::to_string(item.nPlainBytes) + ": the history file was cut or replaced";
    case HISTORY_VERIFY_NOT_FILE:
        return item.nKind == TZ_FILE_LINK ? "a link, not followed"
                                          : "not a regular file (a pipe or device); not opened";
    case HISTORY_VERIFY_STALE:
        if (item.check.m_nDataBytes != item.nPlainBytes)
            return "holds " + std::to_string(item.check.m_nDataBytes) + " bytes of data, " + TzToUtf8(item.strPlain) +
                   " " + std::to_string(item.nPlainBytes) + ": made before the history file last changed";
        return "differs from " + TzToUtf8(item.strPlain) + " from byte " + std::to_string(item.nDifferAt) +
               " on: made before the history file last changed";
    case HISTORY_VERIFY_UNREADABLE:
        // The archive's own test says why it could not be read.
        if (item.check.m_nVerdict == CONTAINER_UNREADABLE || item.check.m_nVerdict == CONTAINER_NO_MEMORY)
            return TzToUtf8(item.strPath) + ": " + CheckText(item.check);
        return TzToUtf8(item.strPath) + ": " + TzOsErrorText(item.lOsError);
    }
    return "";
}

struct VerifyCounts {
    size_t nOutcome[HISTORY_VERIFY_OUTCOMES] = {};
    size_t nWithPlain = 0;
    uint64_t nBytes = 0;
};

VerifyCounts CountItems(const std::vector<HistoryVerifyItem>& items)
{
    VerifyCounts counts;
    for (const HistoryVerifyItem& item : items) {
        ++counts.nOutcome[item.nOutcome];
        counts.nBytes += item.nArchiveBytes;
        if (!item.strPlain.empty()) {
            ++counts.nWithPlain;
            counts.nBytes += item.nPlainBytes;
        }
    }
    return counts;
}

} // namespace

std::string RenderVerifyReport(const std::vector<HistoryVerifyItem>& items, VerifyDetail nDetail, double dSeconds)
{
    std::string out;
    for (const HistoryVerifyItem& item : items) {
        std::string outcome = g_rgszOutcome[item.nOutcome];
        outcome.resize(10, ' ');
        if (item.nOutcome != HISTORY_VERIFY_WHOLE)
            out += outcome + " " + TzToUtf8(item.strArchive) + ": " + ProblemText(item) + "\n";
        else if (nDetail == VERIFY_EVERY_ARCHIVE)
            out += outcome + " " + TzToUtf8(item.strArchive) + ": " + std::to_string(item.check.m_nDataBytes) +
                   " bytes of data in " + std::to_string(item.nArchiveBytes) + " bytes" +
                   (item.strPlain.empty() ? "" : ", the same as " + TzToUtf8(item.strPlain)) + "\n";
    }
    if (nDetail == VERIFY_PROBLEMS)
        return out;
    const VerifyCounts counts = CountItems(items);
    out += std::to_string(items.size()) + (items.size() == 1 ? " archive" : " archives") + " tested, " +
           std::to_string(counts.nWithPlain) +
           " beside their history file: " + std::to_string(counts.nOutcome[HISTORY_VERIFY_WHOLE]) + " whole, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_DAMAGED]) + " damaged, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_STALE]) + " stale, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_UNREADABLE]) + " unreadable, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_MORE]) + " holding more, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_NOT_FILE]) + " not files\n";
    if (nDetail == VERIFY_EVERY_ARCHIVE) {
        char sz[96];
        std::snprintf(sz, sizeof sz, "%llu bytes read in %.2f s, %.1f MB/s\n", (unsigned long long)counts.nBytes,
                      dSeconds, dSeconds > 0 ? (double)counts.nBytes / dSeconds / 1e6 : 0.0);
        out += sz;
    }
    return out;
}

std::string RenderVerifyJson(const std::vector<HistoryVerifyItem>& items)
{
    Json archives = Json::array();
    for (const HistoryVerifyItem& item : items) {
        Json entry = {{"date", IsoDate(item.date)},
                      {"group", GroupText(item.nGroup)},
                      {"archive", JsonName(TzToUtf8(item.strArchive))},
                      {"plain", item.strPlain.empty() ? Json(nullptr) : JsonName(TzToUtf8(item.strPlain))},
                      {"result", g_rgszOutcome[item.nOutcome]}};
        if (item.nOutcome != HISTORY_VERIFY_WHOLE)
            entry["detail"] = ProblemText(item);
        archives.push_back(entry);
    }
    const VerifyCounts counts = CountItems(items);
    Json root = {{"archives", archives},
                 {"totals",
                  {{"tested", items.size()},
                   {"with_plain", counts.nWithPlain},
                   {"whole", counts.nOutcome[HISTORY_VERIFY_WHOLE]},
                   {"damaged", counts.nOutcome[HISTORY_VERIFY_DAMAGED]},
                   {"stale", counts.nOutcome[HISTORY_VERIFY_STALE]},
                   {"unreadable", counts.nOutcome[HISTORY_VERIFY_UNREADABLE]},
                   {"holds_more", counts.nOutcome[HISTORY_VERIFY_MORE]},
                   {"not_file", counts.nOutcome[HISTORY_VERIFY_NOT_FILE]},
                   {"bytes", counts.nBytes}}}};
    return JsonDump(root, 2) + "\n";
}
