/*
 * Turns the results of a verification into text for a terminal or JSON for scripts. Both renderers
 * walk the items in the order given and return a string, leaving the printing to the caller. Both
 * take their totals from one tally, so the two forms agree on counts and bytes for the same items.
 */
#include "cli/HistoryVerifyView.h"

#include "cli/HistoryStatusView.h"
#include "cli/ToolJson.h"
#include "cli/ToolOutput.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

// Keeps keys in the order they are added; plain nlohmann::json would sort them by name.
typedef nlohmann::ordered_json Json;

namespace th = tarnzip::history;

// Takes not_file as the highest state value: a state numbered above it would be counted past the
// end of nOutcome.
constexpr size_t VERIFY_STATES = th::VerifyResult::not_file + 1;

struct VerifyCounts {
    size_t nOutcome[VERIFY_STATES] = {};
    size_t nWithPlain = 0;
    uint64_t nBytes = 0;
};

VerifyCounts CountItems(const std::vector<th::VerifyResult>& items)
{
    VerifyCounts counts;
    for (const th::VerifyResult& item : items) {
        ++counts.nOutcome[item.state];
        // An archive of 300 bytes beside a history file of 1000 adds 1300 here; the same archive
        // alone adds 300.
        counts.nBytes += item.archive_size;
        if (!item.plain.empty()) {
            ++counts.nWithPlain;
            counts.nBytes += item.plain_size;
        }
    }
    return counts;
}

} // namespace

std::string RenderVerifyReport(const std::vector<tarnzip::history::VerifyResult>& items, VerifyDetail nDetail,
                               double dSeconds)
{
    std::string out;
    for (const th::VerifyResult& item : items) {
        std::string outcome = th::key(item.state);
        // Pads the state's key to ten columns so that the names line up; a longer key would be cut
        // to ten.
        outcome.resize(10, ' ');
        if (item.state != th::VerifyResult::whole)
            out += outcome + " " + item.archive + ": " + th::verify_detail(item) + "\n";
        else if (nDetail == VERIFY_EVERY_ARCHIVE)
            out += outcome + " " + item.archive + ": " + std::to_string(item.check.data_read) + " bytes of data in " +
                   std::to_string(item.archive_size) + " bytes" +
                   (item.plain.empty() ? "" : ", the same as " + item.plain) + "\n";
    }
    // With every archive whole, out is still empty here, so a quiet run returns no text at all.
    if (nDetail == VERIFY_PROBLEMS)
        return out;
    const VerifyCounts counts = CountItems(items);
    out += std::to_string(items.size()) + (items.size() == 1 ? " archive" : " archives") + " tested, " +
           std::to_string(counts.nWithPlain) +
           " beside their history file: " + std::to_string(counts.nOutcome[th::VerifyResult::whole]) + " whole, " +
           std::to_string(counts.nOutcome[th::VerifyResult::damaged]) + " damaged, " +
           std::to_string(counts.nOutcome[th::VerifyResult::stale]) + " stale, " +
           std::to_string(counts.nOutcome[th::VerifyResult::unreadable]) + " unreadable, " +
           std::to_string(counts.nOutcome[th::VerifyResult::holds_more]) + " holding more, " +
           std::to_string(counts.nOutcome[th::VerifyResult::not_file]) + " not files\n";
    if (nDetail == VERIFY_EVERY_ARCHIVE) {
        char sz[96];
        // The test of dSeconds keeps its default of 0 from dividing by zero and shows 0.0 instead.
        // A megabyte is 1e6 bytes: 50,000,000 bytes in 2 s print as 25.0 MB/s.
        std::snprintf(sz, sizeof sz, "%llu bytes read in %.2f s, %.1f MB/s\n", (unsigned long long)counts.nBytes,
                      dSeconds, dSeconds > 0 ? (double)counts.nBytes / dSeconds / 1e6 : 0.0);
        out += sz;
    }
    return out;
}

std::string RenderVerifyJson(const std::vector<tarnzip::history::VerifyResult>& items)
{
    // Made an array at once, so that an empty list is written as [] and not as null.
    Json archives = Json::array();
    for (const th::VerifyResult& item : items) {
        Json entry = {{"date", th::iso_date(item.date)},
                      {"group", th::group_name(item.group)},
                      {"archive", JsonName(item.archive)},
                      {"plain", item.plain.empty() ? Json(nullptr) : JsonName(item.plain)},
                      {"result", th::key(item.state)}};
        // Whole archives have no "detail" key, so a script must allow for its absence; "plain" is
        // always there, null without a history file.
        if (item.state != th::VerifyResult::whole)
            entry["detail"] = th::verify_detail(item);
        archives.push_back(entry);
    }
    const VerifyCounts counts = CountItems(items);
    Json root = {{"archives", archives},
                 {"totals",
                  {{"tested", items.size()},
                   {"with_plain", counts.nWithPlain},
                   {"whole", counts.nOutcome[th::VerifyResult::whole]},
                   {"damaged", counts.nOutcome[th::VerifyResult::damaged]},
                   {"stale", counts.nOutcome[th::VerifyResult::stale]},
                   {"unreadable", counts.nOutcome[th::VerifyResult::unreadable]},
                   {"holds_more", counts.nOutcome[th::VerifyResult::holds_more]},
                   {"not_file", counts.nOutcome[th::VerifyResult::not_file]},
                   {"bytes", counts.nBytes}}}};
    return JsonDump(root, 2) + "\n";
}
