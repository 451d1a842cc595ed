#include "cli/HistoryVerifyView.h"

#include "cli/HistoryStatusView.h"
#include "platform/File.h"

#include <nlohmann/json.hpp>

namespace {

typedef nlohmann::ordered_json Json;

const char* const g_rgszOutcome[] = {"whole", "damaged", "stale", "unreadable"};

std::string FaultText(const ArchiveCheckResult& check, uint64_t nFileBytes)
{
    switch (check.nFault) {
    case ARCHIVE_OK:
        return "";
    case ARCHIVE_NOT_CONTAINER:
        return "not a compressed file (no known magic)";
    case ARCHIVE_HEADER:
        return "the header is cut short or was never completed";
    case ARCHIVE_PAYLOAD_SIZE:
        return "the header names " + std::to_string(check.nPayloadBytes) + " payload bytes, the file holds " +
               std::to_string(nFileBytes >= 16 ? nFileBytes - 16 : 0);
    case ARCHIVE_CUT:
        return "the data ends inside its stream (cut short or damaged)";
    case ARCHIVE_SHORT:
        return "yields " + std::to_string(check.nExpanded) + " of the " + std::to_string(check.nDataBytes) +
               " bytes its header names";
    case ARCHIVE_NO_MEMORY:
        return "out of memory";
    }
    return "";
}

std::string ProblemText(const HistoryVerifyItem& item)
{
    switch (item.nOutcome) {
    case HISTORY_VERIFY_WHOLE:
        return "";
    case HISTORY_VERIFY_DAMAGED:
        return FaultText(item.check, item.nArchiveBytes);
    case HISTORY_VERIFY_STALE:
        if (item.check.nExpanded != item.nPlainBytes)
            return "holds " + std::to_string(item.check.nExpanded) + " bytes of data, " + TzToUtf8(item.strPlain) +
                   " " + std::to_string(item.nPlainBytes) + ": made before the history file last changed";
        return "differs from " + TzToUtf8(item.strPlain) + " from byte " + std::to_string(item.nDifferAt) +
               " on: made before the history file last changed";
    case HISTORY_VERIFY_UNREADABLE:
        return TzToUtf8(item.strPath) + ": " + TzOsErrorText(item.lOsError);
    }
    return "";
}

struct VerifyCounts {
    size_t nOutcome[4] = {};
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

std::string RenderVerifyReport(const std::vector<HistoryVerifyItem>& items)
{
    std::string out;
    for (const HistoryVerifyItem& item : items)
        if (item.nOutcome != HISTORY_VERIFY_WHOLE) {
            std::string outcome = g_rgszOutcome[item.nOutcome];
            outcome.resize(10, ' ');
            out += outcome + " " + TzToUtf8(item.strArchive) + ": " + ProblemText(item) + "\n";
        }
    const VerifyCounts counts = CountItems(items);
    out += std::to_string(items.size()) + (items.size() == 1 ? " archive" : " archives") + " tested, " +
           std::to_string(counts.nWithPlain) + " beside their history file: " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_WHOLE]) + " whole, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_DAMAGED]) + " damaged, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_STALE]) + " stale, " +
           std::to_string(counts.nOutcome[HISTORY_VERIFY_UNREADABLE]) + " unreadable\n";
    return out;
}

std::string RenderVerifyJson(const std::vector<HistoryVerifyItem>& items)
{
    Json archives = Json::array();
    for (const HistoryVerifyItem& item : items) {
        Json entry = {{"date", IsoDate(item.date)},
                      {"group", GroupText(item.nGroup)},
                      {"archive", TzToUtf8(item.strArchive)},
                      {"plain", item.strPlain.empty() ? Json(nullptr) : Json(TzToUtf8(item.strPlain))},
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
                   {"bytes", counts.nBytes}}}};
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
