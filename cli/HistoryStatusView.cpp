/*
 * Renders a scanned history folder in three forms: a calendar with one glyph per day, a few lines
 * of totals, and a JSON document. The three Render functions read the same CHistoryFolder, change
 * nothing in it and return the finished text, leaving the printing to the caller. Calendar and
 * JSON walk the groups and index each group's days by the folder's day number, from 0 to
 * GetDayCount() - 1, so every group needs an entry for each day of the range. Small helpers shared
 * among them keep dates, groups and odd names written alike.
 */
#include "cli/HistoryStatusView.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace {

// Indexed by month - 1, so a date must hold a month from 1 to 12.
const char* const g_rgszMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Glyphs: the usual states are quiet, a gap is loud.
enum Glyph { GLYPH_MISSING, GLYPH_PLAIN, GLYPH_COMPRESSED, GLYPH_BOTH, GLYPH_TODAY, GLYPH_ODD, GLYPH_COUNT };

// This table and the two after it are indexed by Glyph. A new glyph needs an entry at the same
// position in each, and a place in the legend order of RenderHistoryCalendar.
const char g_rgcGlyph[GLYPH_COUNT] = {'X', 'o', '.', '=', '*', '?'};
const char* const g_rgszColour[GLYPH_COUNT] = {"\x1b[1;31m", "\x1b[33m",   "\x1b[32m",
                                               "\x1b[36m",   "\x1b[1;35m", "\x1b[35m"};
const char* const g_rgszGlyphName[GLYPH_COUNT] = {"missing", "plain",        "compressed",
                                                  "both",    "today's file", "odd name (listed below its group)"};
// Runs of this many missing weeks or more take one row.
constexpr int HISTORY_VIEW_GAP_WEEKS = 3;

// Indexed by a day's State(), in the same order as the first four glyphs. The words go into the
// JSON output, where programs may depend on them.
const char* const g_rgszStateName[4] = {"missing", "plain", "compressed", "both"};

std::string GlyphText(Glyph nGlyph, bool bColour)
{
    std::string text(1, g_rgcGlyph[nGlyph]);
    // The reset follows each glyph, so the colour does not spread to the text after it.
    return bColour ? g_rgszColour[nGlyph] + text + "\x1b[0m" : text;
}

Glyph GlyphOf(const HistoryDayFiles& day)
{
    // Only a plain file earns the glyph for today. Without one, today is shown by its state like
    // any other day.
    if (day.bToday && day.bPlain)
        return GLYPH_TODAY;
    // The cast works because the first four Glyph values stand in the order of the state values;
    // reordering either side would draw wrong glyphs.
    return (Glyph)day.State();
}

std::string Utf8(const TzString& text)
{
    return TzToUtf8(text);
}

std::string OddReasonText(const HistoryOddName& odd)
{
    switch (odd.nReason) {
    case HISTORY_ODD_NO_DATE:
        return "no valid date in the name";
    case HISTORY_ODD_NO_SUCH_DAY:
        return "a day past the end of its month";
    case HISTORY_ODD_NO_GROUP:
        return "no group in the name (two hex digits)";
    case HISTORY_ODD_EXTENSION_CASE: {
        // In a name of the form GGYYMMDD.hst the last letter of the extension is at index 11:
        // 0A240102.HST has T there, lowered to t, so it is a plain file. This reason must come
        // only with names of at least 12 characters.
        const bool bPlain = TzToLower(odd.strName[11]) == 't';
        return std::string("the extension is not exactly ") + (bPlain ? "\".hst\"" : "\".hsz\"") +
               ": the jobs leave it alone";
    }
    case HISTORY_ODD_SAME_DAY:
        return "a second name for the same group and day";
    case HISTORY_ODD_TOMORROW:
        return "dated tomorrow: the host may be writing it, and the jobs leave it alone";
    }
    return "";
}

const char* OddReasonKey(HistoryOddReason nReason)
{
    // Fixed keys for the JSON output, kept apart from the sentences of OddReasonText so that those
    // can be reworded without changing the data.
    switch (nReason) {
    case HISTORY_ODD_NO_DATE:
        return "no_date";
    case HISTORY_ODD_NO_SUCH_DAY:
        return "no_such_day";
    case HISTORY_ODD_NO_GROUP:
        return "no_group";
    case HISTORY_ODD_EXTENSION_CASE:
        return "extension_case";
    case HISTORY_ODD_SAME_DAY:
        return "same_day";
    case HISTORY_ODD_TOMORROW:
        return "tomorrow";
    }
    return "";
}

void AppendOddNames(std::string& out, const std::vector<HistoryOddName>& odd, bool bColour)
{
    // An empty list adds nothing, so callers need no test of their own for it.
    for (const HistoryOddName& name : odd)
        out += "  " + GlyphText(GLYPH_ODD, bColour) + " " + Utf8(name.strName) + ": " + OddReasonText(name) + "\n";
}

std::string MonthLabel(const HistoryDate& date)
{
    char sz[16];
    // For a four-digit year the label is nine characters wide, as in "2024 Jan ", the width of the
    // blank label in AppendCalendar. The glyph columns line up only while both agree.
    std::snprintf(sz, sizeof sz, "%04d %s ", date.nYear, g_rgszMonth[date.nMonth - 1]);
    return sz;
}

// A week whose seven days all lie in the range and are all missing.
bool IsMissingWeek(const CHistoryFolder& folder, const HistoryGroupDays& group, int nRowStart)
{
    // A week that reaches outside the range does not count, so a short first or last row is never
    // folded into a gap. The test also keeps the index below within the group's days.
    if (nRowStart < 0 || nRowStart + 7 > folder.GetDayCount())
        return false;
    for (int i = nRowStart; i < nRowStart + 7; ++i)
        if (GlyphOf(group.days[i]) != GLYPH_MISSING)
            return false;
    return true;
}

// Writes one group as a heading, its weeks and then its odd names. The weekday of day 0 counts
// from Monday as 0: a range that begins on a Wednesday starts its first row at -2, which leaves
// two blank cells.
void AppendCalendar(std::string& out, const CHistoryFolder& folder, const HistoryGroupDays& group, bool bColour)
{
    const std::string blankLabel(9, ' ');
    out += "group " + GroupText(group.nGroup) + "\n" + blankLabel + " M T W T F S S\n";
    const int nDays = folder.GetDayCount();
    int nLabelled = -1; // year * 12 + month of the latest label
    // Rows run Monday to Sunday; the first may begin before the range. A
    // row is labelled when its first day begins another month.
    for (int nRowStart = -folder.GetWeekday(0); nRowStart < nDays; nRowStart += 7) {
        // The first row may start at a negative number, so its label is taken from day 0.
        const HistoryDate first = folder.GetDayDate(std::max(nRowStart, 0));
        std::string label = blankLabel, cells;
        // Year and month become one number that differs for each month: December 2023 gives 24288
        // and January 2024 gives 24289.
        if (first.nYear * 12 + first.nMonth != nLabelled) {
            nLabelled = first.nYear * 12 + first.nMonth;
            label = MonthLabel(first);
        }
        for (int i = nRowStart; i < nRowStart + 7; ++i)
            cells += i < 0 || i >= nDays ? "  " : " " + GlyphText(GlyphOf(group.days[i]), bColour);
        // Drops the blank cells after the end of the range. Glyph cells stay, since they end in a
        // glyph or in the colour reset.
        while (!cells.empty() && cells.back() == ' ')
            cells.pop_back();
        // A long gap is one row that says how long it is.
        int nWeeks = 0;
        // Counts the missing weeks from this row on. It ends at the latest where a full week no
        // longer fits in the range.
        while (IsMissingWeek(folder, group, nRowStart + 7 * nWeeks))
            ++nWeeks;
        if (nWeeks >= HISTORY_VIEW_GAP_WEEKS) {
            // Both dates are worked out from nRowStart, so this has to come before the row is
            // moved on.
            cells += "  " + std::to_string(nWeeks) + " weeks missing, " + IsoDate(folder.GetDayDate(nRowStart)) +
                     " to " + IsoDate(folder.GetDayDate(nRowStart + 7 * nWeeks - 1));
            // One week less than the gap, because the loop adds the last 7 itself: five weeks from
            // day 14 add 28 here and 7 there, and the next row starts at day 49.
            nRowStart += 7 * (nWeeks - 1);
        }
        out += label + cells + "\n";
    }
    AppendOddNames(out, group.odd, bColour);
}

std::string Count(unsigned n, const char* pszOne, const char* pszMany)
{
    // Zero takes the plural: "0 days", "1 day", "2 days".
    return std::to_string(n) + " " + (n == 1 ? pszOne : pszMany);
}

// Keys in the order written, for people reading the output.
typedef nlohmann::ordered_json Json;

Json DateOrNull(bool bHas, const HistoryDate& date)
{
    // The flag decides alone; when it is false the date is not looked at and may hold anything.
    return bHas ? Json(IsoDate(date)) : Json(nullptr);
}

} // namespace

std::string IsoDate(const HistoryDate& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", date.nYear, date.nMonth, date.nDay);
    return sz;
}

std::string GroupText(int nGroup)
{
    char sz[8];
    // Two upper-case hex digits, as in the file names: group 10 becomes 0A and group 255 becomes
    // FF.
    std::snprintf(sz, sizeof sz, "%02X", (unsigned)nGroup);
    return sz;
}

std::string RenderHistoryCalendar(const CHistoryFolder& folder, bool bColour)
{
    std::string out;
    const int nDays = folder.GetDayCount();
    // An empty range has no first or last day to print, so it gets a sentence of its own.
    if (nDays > 0)
        out += IsoDate(folder.GetDayDate(0)) + " to " + IsoDate(folder.GetDayDate(nDays - 1)) + ", " +
               Count((unsigned)nDays, "day", "days") + "; today is " + IsoDate(folder.GetToday()) + "\n";
    else
        out += "no day of the range lies before today (" + IsoDate(folder.GetToday()) + ")\n";
    for (const HistoryGroupDays& group : folder.GetGroups()) {
        out += "\n";
        AppendCalendar(out, folder, group, bColour);
    }
    // Names that could not be placed under a group are listed once, after all groups.
    if (!folder.GetOtherNames().empty()) {
        out += "\nother names\n";
        AppendOddNames(out, folder.GetOtherNames(), bColour);
    }
    if (folder.GetGroups().empty())
        out += "\nno history files\n";
    out += "\n";
    for (int nGlyph = 0; nGlyph < GLYPH_COUNT; ++nGlyph) {
        // The legend has its own order, apart from the enum's. Each glyph must appear here exactly
        // once, or one is missing from the legend or shown twice.
        static const int s_rgnOrder[GLYPH_COUNT] = {GLYPH_COMPRESSED, GLYPH_PLAIN,   GLYPH_BOTH,
                                                    GLYPH_TODAY,      GLYPH_MISSING, GLYPH_ODD};
        const Glyph nShown = (Glyph)s_rgnOrder[nGlyph];
        out += (nGlyph ? "  " : "") + GlyphText(nShown, bColour) + " " + g_rgszGlyphName[nShown];
    }
    return out + "\n";
}

std::string RenderHistoryTotals(const CHistoryFolder& folder)
{
    const HistoryFolderTotals& totals = folder.GetTotals();
    std::string out = "days: " + std::to_string(totals.nDays[HISTORY_DAY_COMPRESSED]) + " compressed, " +
                      std::to_string(totals.nDays[HISTORY_DAY_PLAIN]) + " plain, " +
                      std::to_string(totals.nDays[HISTORY_DAY_BOTH]) + " both, " +
                      std::to_string(totals.nDays[HISTORY_DAY_MISSING]) + " missing, " +
                      Count(totals.nToday, "file of today", "files of today") + "; " +
                      Count(totals.nOddNames, "odd name", "odd names") + "\n";
    out += "bytes: " + std::to_string(totals.nPlainBytes) + " in " +
           Count(totals.nPlainFiles, "history file", "history files") + ", " + std::to_string(totals.nCompressedBytes) +
           " in " + Count(totals.nCompressedFiles, "compressed history file", "compressed history files");
    // A ratio of 0 means there is none to show. Otherwise it is a fraction: 0.125 prints as 12.5%.
    if (totals.dRatio > 0) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "; an archive is %.1f%% of a history file on average", 100 * totals.dRatio);
        out += sz;
    }
    out += "\noldest plain day: " + (totals.bOldestPlain ? IsoDate(totals.oldestPlain) : std::string("none")) + "\n";
    const HistoryJobForecast& job = folder.GetForecast();
    // The forecast line appears only when a number of days is set for it.
    if (job.nDays > 0) {
        out += "tonight's job with --days " + std::to_string(job.nDays) + " compresses " +
               Count(job.nFiles, "history file", "history files");
        // With no file to compress, the oldest and newest dates have no meaning and are left out.
        if (job.nFiles)
            out += " (" + std::to_string(job.nBytes) + " bytes, " + IsoDate(job.oldest) + " to " + IsoDate(job.newest) +
                   ")";
        if (job.nReplaced)
            out += "; " + Count(job.nReplaced, "replaces the archive", "replace the archives") + " there";
        out += "\n";
    }
    out += "newest archive: " +
           (totals.bNewestArchive ? IsoDate(totals.newestArchive) + " (" + Utf8(totals.strNewestArchive) + ")"
                                  : std::string("none")) +
           "\n";
    return out;
}

std::string RenderHistoryStatusJson(const CHistoryFolder& folder)
{
    typedef Json json;
    json root;
    root["folder"] = Utf8(folder.GetFolder());
    root["today"] = IsoDate(folder.GetToday());
    const int nDays = folder.GetDayCount();
    root["from"] = DateOrNull(nDays > 0, folder.GetDayDate(0));
    root["to"] = DateOrNull(nDays > 0, folder.GetDayDate(nDays - 1));
    json groups = json::array(), odd = json::array();
    auto addOdd = [&](const HistoryOddName& name) {
        odd.push_back({{"name", Utf8(name.strName)},
                       {"group", name.nGroup >= 0 ? json(GroupText(name.nGroup)) : json(nullptr)},
                       {"reason", OddReasonKey(name.nReason)},
                       {"bytes", name.nBytes}});
    };
    // Twenty years of sixteen groups are over 100,000 days: they are
    // written one a line as they come, not held as a document.
    std::string days;
    // Each entry is turned into text at once and its JSON object dropped, so only the text of the
    // days piles up. Groups without odd names add nothing to the odd list.
    for (const HistoryGroupDays& group : folder.GetGroups()) {
        groups.push_back(GroupText(group.nGroup));
        for (int i = 0; i < nDays; ++i) {
            const HistoryDayFiles& day = group.days[i];
            const json entry = {{"date", IsoDate(folder.GetDayDate(i))}, {"group", GroupText(group.nGroup)},
                                {"state", g_rgszStateName[day.State()]}, {"today", day.bToday},
                                {"plain_bytes", day.nPlainBytes},        {"compressed_bytes", day.nCompressedBytes}};
            // The separator goes in front of the entry: a line break before the first, a comma and
            // a line break before the others, so no comma is left at the end.
            days += (days.empty() ? "\n" : ",\n") + entry.dump();
        }
        for (const HistoryOddName& name : group.odd)
            addOdd(name);
    }
    for (const HistoryOddName& name : folder.GetOtherNames())
        addOdd(name);
    root["groups"] = groups;

    const HistoryFolderTotals& totals = folder.GetTotals();
    json jsonTotals = {{"compressed", totals.nDays[HISTORY_DAY_COMPRESSED]},
                       {"plain", totals.nDays[HISTORY_DAY_PLAIN]},
                       {"both", totals.nDays[HISTORY_DAY_BOTH]},
                       {"missing", totals.nDays[HISTORY_DAY_MISSING]},
                       {"today", totals.nToday},
                       {"odd_names", totals.nOddNames},
                       {"plain_files", totals.nPlainFiles},
                       {"compressed_files", totals.nCompressedFiles},
                       {"plain_bytes", totals.nPlainBytes},
                       {"compressed_bytes", totals.nCompressedBytes},
                       {"ratio", totals.dRatio > 0 ? json(totals.dRatio) : json(nullptr)},
                       {"oldest_plain", DateOrNull(totals.bOldestPlain, totals.oldestPlain)}};
    jsonTotals["newest_archive"] =
        totals.bNewestArchive ? json({{"date", IsoDate(totals.newestArchive)}, {"name", Utf8(totals.strNewestArchive)}})
                              : json(nullptr);
    const HistoryJobForecast& job = folder.GetForecast();
    // The "job" key is absent without a forecast, not null; a reader has to test for it.
    if (job.nDays > 0)
        jsonTotals["job"] = {{"days", job.nDays},
                             {"files", job.nFiles},
                             {"replaced", job.nReplaced},
                             {"bytes", job.nBytes},
                             {"oldest", DateOrNull(job.nFiles > 0, job.oldest)},
                             {"newest", DateOrNull(job.nFiles > 0, job.newest)}};
    // A name the system gave us may hold bytes that are not text: they are
    // replaced, never a reason to fail.
    auto field = [](const char* pszKey, const json& value) {
        // An indent of -1 puts the whole value on one line. The key is written without escaping,
        // so it must be a plain name such as the ones used here.
        return "\"" + std::string(pszKey) + "\": " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    std::string out = "{";
    // The outer object is put together by hand because the days are already text. Each member here
    // can end in a comma, since the days always follow.
    for (const auto& item : root.items())
        out += field(item.key().c_str(), item.value()) + ",\n";
    // Without any day this gives an array holding only a line break, which is still valid JSON.
    out += "\"days\": [" + days + "\n],\n";
    out += field("odd_names", odd) + ",\n";
    out += field("totals", jsonTotals) + "}\n";
    return out;
}
