#include "cli/HistoryStatusView.h"

#include "cli/ToolJson.h"
#include "cli/ToolOutput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace {

const char* const g_rgszMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Glyphs: the usual states are quiet, a gap or a fault is loud.
enum Glyph {
    GLYPH_MISSING,
    GLYPH_PLAIN,
    GLYPH_COMPRESSED,
    GLYPH_BOTH,
    GLYPH_TODAY,
    GLYPH_DAMAGED,
    GLYPH_DOUBTFUL,
    GLYPH_NONE, // outside the range, or before the group's first file
    GLYPH_COUNT
};

const char g_rgcGlyph[GLYPH_COUNT] = {'X', 'o', '.', '=', '*', '!', '?', ' '};
const char* const g_rgszColour[GLYPH_COUNT] = {"\x1b[1;31m", "\x1b[33m",   "\x1b[32m",   "\x1b[36m",
                                               "\x1b[1;35m", "\x1b[1;41m", "\x1b[1;34m", ""};
const char* const g_rgszGlyphName[GLYPH_COUNT] = {"missing",      "plain",   "compressed", "both",
                                                  "today's file", "damaged", "doubtful",   ""};
const char* const g_rgszStateName[4] = {"missing", "plain", "compressed", "both"};

// The label before a calendar row ("2015 Mar "), and a day's cell.
constexpr size_t VIEW_LABEL_CHARS = 9;
constexpr size_t VIEW_CELL_CHARS = 2;
// The listing's labels ("  missing   ") and its continuation lines.
constexpr size_t VIEW_LIST_INDENT = 12;
// Runs of this many damaged or doubtful days or more take one line.
constexpr size_t VIEW_RUN_DAYS = 3;
// Runs of this many whole months or more take one row.
constexpr int VIEW_RUN_MONTHS = 2;
// In a longer range, the latest months are always drawn day by day.
constexpr int VIEW_FULL_MONTHS = 12;
constexpr int VIEW_FULL_RANGE_DAYS = 366;

std::string GlyphText(Glyph nGlyph, bool bColour)
{
    std::string text(1, g_rgcGlyph[nGlyph]);
    return bColour && *g_rgszColour[nGlyph] ? g_rgszColour[nGlyph] + text + "\x1b[0m" : text;
}

Glyph GlyphOf(const HistoryDayFiles& day)
{
    if (day.IsDamaged())
        return GLYPH_DAMAGED;
    if (day.IsDoubtful())
        return GLYPH_DOUBTFUL;
    if (day.bToday && day.bPlain)
        return GLYPH_TODAY;
    if (!day.bPlain && !day.bCompressed && day.bBeforeFirst)
        return GLYPH_NONE;
    return (Glyph)day.State();
}

// Columns a text takes: one per character (UTF-8 lead byte).
size_t Columns(const std::string& text)
{
    return (size_t)std::count_if(text.begin(), text.end(), [](char c) { return ((unsigned char)c & 0xC0) != 0x80; });
}

// Joins words that Wrap keeps on one line ("3 days"); a blank in the end.
// Names never hold it: DisplayName escapes control characters.
constexpr char VIEW_GLUE = '\x1f';

std::string Glued(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', VIEW_GLUE);
    return text;
}

// "1 day", "3 days", kept on one line.
std::string Count(unsigned n, const char* pszOne, const char* pszMany)
{
    return std::to_string(n) + VIEW_GLUE + (n == 1 ? pszOne : pszMany);
}

// The words of text after prefix, wrapped at HISTORY_VIEW_COLUMNS with
// continuation lines indented by nIndent; a word longer than a line is cut.
std::string Wrap(const std::string& prefix, const std::string& text, size_t nIndent)
{
    std::string out = prefix, line;
    size_t nUsed = Columns(prefix);
    size_t nStart = 0;
    bool bLineEmpty = true;
    while (nStart <= text.size()) {
        size_t nEnd = text.find(' ', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        std::string word = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (word.empty())
            continue;
        for (;;) {
            const size_t nNeed = Columns(word) + (bLineEmpty ? 0 : 1);
            if (nUsed + nNeed <= HISTORY_VIEW_COLUMNS) {
                out += (bLineEmpty ? "" : " ") + word;
                nUsed += nNeed;
                bLineEmpty = false;
                break;
            }
            if (!bLineEmpty) {
                out += "\n" + std::string(nIndent, ' ');
                nUsed = nIndent;
                bLineEmpty = true;
                continue;
            }
            // Alone on its line and still too long: cut at a character.
            size_t nCut = 0, nColumns = 0;
            while (nCut < word.size() && nColumns < HISTORY_VIEW_COLUMNS - nUsed) {
                ++nCut;
                while (nCut < word.size() && ((unsigned char)word[nCut] & 0xC0) == 0x80)
                    ++nCut;
                ++nColumns;
            }
            out += word.substr(0, nCut) + "\n" + std::string(nIndent, ' ');
            word.erase(0, nCut);
            nUsed = nIndent;
        }
    }
    std::replace(out.begin(), out.end(), VIEW_GLUE, ' ');
    return out + "\n";
}

std::string Name(const TzString& name)
{
    return DisplayName(name);
}

// Why a name is doubtful; without a name, as a run of days says it.
std::string DoubtText(unsigned nDoubts, const TzString& name, bool bPlain, int nGroup)
{
    std::vector<std::string> parts;
    if (nDoubts & HISTORY_DOUBT_LENGTH)
        parts.push_back(bPlain ? "not 12 characters: a job with " + Glued("--group " + GroupText(nGroup)) +
                                     " takes it, one for every group may pass it by"
                               : "not 12 characters: no day's search of the expansion job finds it");
    if (nDoubts & HISTORY_DOUBT_LOWER_CASE)
        parts.push_back("the group in lower case");
    if (nDoubts & HISTORY_DOUBT_DATE_DIGITS)
        parts.push_back("the date is not six digits (the jobs read its leading digits)");
    if (nDoubts & HISTORY_DOUBT_AHEAD)
        parts.push_back(name.empty() ? "dated ahead of today: the jobs take each for a year earlier"
                                     : "dated " + IsoDate(DateFromHistoryName(name.c_str())) +
                                           ", ahead of today: the jobs take it for a year earlier");
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

const char* const g_rgszDoubtKey[] = {"name_length", "lower_case", "date_digits", "dated_ahead"};

nlohmann::ordered_json DoubtKeys(unsigned nDoubts)
{
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (unsigned i = 0; i < 4; ++i)
        if (nDoubts & (1u << i))
            keys.push_back(g_rgszDoubtKey[i]);
    return keys;
}

std::string DamageText(const HistoryDayFiles& day)
{
    switch (day.nArchiveFault) {
    case HISTORY_ARCHIVE_SOUND:
        break;
    case HISTORY_ARCHIVE_HEADER_CUT:
        return "the file ends inside its 16-byte header";
    case HISTORY_ARCHIVE_HEADER_ZERO:
        return "the header's sizes are 0: its writer never finished it";
    case HISTORY_ARCHIVE_NOT_CONTAINER:
        return "no container header";
    case HISTORY_ARCHIVE_PAYLOAD_SHORT:
    case HISTORY_ARCHIVE_PAYLOAD_LONG:
        return "the header names " + std::to_string(day.nArchivePayloadBytes) + " payload bytes, the file holds " +
               std::to_string(day.nCompressedBytes - COMPRESS_HEADER_SIZE);
    case HISTORY_ARCHIVE_UNREADABLE:
        return "the file cannot be read";
    }
    return "";
}

// What every archive of a run of damaged days shares.
std::string DamageRunText(HistoryArchiveFault nFault)
{
    switch (nFault) {
    case HISTORY_ARCHIVE_PAYLOAD_SHORT:
        return "each file ends before the payload its header names";
    case HISTORY_ARCHIVE_PAYLOAD_LONG:
        return "bytes follow the payload each header names";
    default:
        break;
    }
    HistoryDayFiles day;
    day.nArchiveFault = nFault;
    return DamageText(day);
}

const char* DamageKey(HistoryArchiveFault nFault)
{
    switch (nFault) {
    case HISTORY_ARCHIVE_SOUND:
        break;
    case HISTORY_ARCHIVE_HEADER_CUT:
        return "header_cut";
    case HISTORY_ARCHIVE_HEADER_ZERO:
        return "header_zero";
    case HISTORY_ARCHIVE_NOT_CONTAINER:
        return "not_container";
    case HISTORY_ARCHIVE_PAYLOAD_SHORT:
        return "payload_short";
    case HISTORY_ARCHIVE_PAYLOAD_LONG:
        return "payload_long";
    case HISTORY_ARCHIVE_UNREADABLE:
        return "unreadable";
    }
    return "";
}

std::string OddReasonText(const HistoryOddName& odd, const HistoryDate& today)
{
    const std::string jobDate = odd.bJobDate ? IsoDate(odd.jobDate) : "";
    switch (odd.nReason) {
    case HISTORY_ODD_NO_DATE:
        return "no valid date in the name";
    case HISTORY_ODD_NO_SUCH_DAY:
        return "a day past the end of its month; the compression job takes it for " + jobDate;
    case HISTORY_ODD_NO_GROUP:
        return "no group in the name (two hex digits)";
    case HISTORY_ODD_EXTENSION_CASE: {
        const bool bPlain = TzToLower(odd.strName.back()) == 't';
        return std::string("the extension is not exactly ") + (bPlain ? "\".hst\"" : "\".hsz\"") +
               ": the jobs leave it alone";
    }
    case HISTORY_ODD_SAME_DAY:
        return "a second name for the same group and day";
    case HISTORY_ODD_TOMORROW:
        return "dated tomorrow: the host may be writing it, and the jobs leave it alone";
    case HISTORY_ODD_AHEAD:
        return HistoryDayNumber(odd.jobDate) > HistoryDayNumber(today)
                   ? "dated ahead: the jobs take it for " + jobDate + ", still ahead, and leave it until then"
                   : "dated ahead: the jobs take it for " + jobDate + ", outside the range shown";
    }
    return "";
}

const char* OddReasonKey(HistoryOddReason nReason)
{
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
    case HISTORY_ODD_AHEAD:
        return "ahead";
    }
    return "";
}

// "  missing   " and the like.
std::string ListLabel(const char* pszLabel)
{
    std::string label = std::string("  ") + pszLabel;
    label.resize(VIEW_LIST_INDENT, ' ');
    return label;
}

void AppendOddNames(std::string& out, const std::vector<HistoryOddName>& odd, const HistoryDate& today)
{
    for (const HistoryOddName& name : odd)
        out += Wrap(ListLabel("odd"), Name(name.strName) + ": " + OddReasonText(name, today), VIEW_LIST_INDENT);
}

// Why a day is listed, as the listing and the JSON say it.
std::string DayReason(const HistoryDayFiles& day, int nGroup)
{
    std::string text;
    if (day.IsDamaged())
        text = DamageText(day);
    if (day.nCompressedDoubts)
        text += (text.empty() ? "" : "; ") + DoubtText(day.nCompressedDoubts, day.strCompressedName, false, nGroup);
    if (day.nPlainDoubts)
        text += (text.empty() ? "" : "; ") + DoubtText(day.nPlainDoubts, day.strPlainName, true, nGroup);
    if (text.empty() && day.IsMissing())
        text = "missing";
    std::replace(text.begin(), text.end(), VIEW_GLUE, ' ');
    return text;
}

// A damaged or doubtful day as the listing shows it: alone, or in a run of
// days that share the key.
struct ListedDay {
    int nDay;
    std::string key;
    std::string name; // as shown
    std::string line; // why, for this day alone
    std::string runReason;
};

void AppendListed(std::string& out, const char* pszLabel, const std::vector<ListedDay>& items,
                  const CHistoryFolder& folder)
{
    for (size_t i = 0; i < items.size();) {
        size_t nEnd = i;
        while (nEnd + 1 < items.size() && items[nEnd + 1].nDay == items[nEnd].nDay + 1 &&
               items[nEnd + 1].key == items[i].key)
            ++nEnd;
        if (nEnd - i + 1 >= VIEW_RUN_DAYS) {
            out += Wrap(ListLabel(pszLabel),
                        Glued(IsoDate(folder.GetDayDate(items[i].nDay)) + " to " +
                              IsoDate(folder.GetDayDate(items[nEnd].nDay))) +
                            ", " + Count((unsigned)(nEnd - i + 1), "day", "days") + " (" + items[i].name + " to " +
                            items[nEnd].name + "): " + items[i].runReason,
                        VIEW_LIST_INDENT);
        } else {
            for (size_t k = i; k <= nEnd; ++k)
                out += Wrap(ListLabel(pszLabel),
                            IsoDate(folder.GetDayDate(items[k].nDay)) + " " + items[k].name + ": " + items[k].line,
                            VIEW_LIST_INDENT);
        }
        i = nEnd + 1;
    }
}

// The days to look at below a group's calendar: the missing ones, then the
// damaged and the doubtful, each a run of three days or more as a range.
void AppendDayList(std::string& out, const CHistoryFolder& folder, const HistoryGroupDays& group)
{
    const int nDays = folder.GetDayCount();
    std::string missing;
    for (int i = 0; i < nDays;) {
        if (!group.days[i].IsMissing()) {
            ++i;
            continue;
        }
        int nEnd = i;
        while (nEnd + 1 < nDays && group.days[nEnd + 1].IsMissing())
            ++nEnd;
        missing += (missing.empty() ? "" : ", ") + IsoDate(folder.GetDayDate(i));
        if (nEnd > i)
            missing += Glued(" to " + IsoDate(folder.GetDayDate(nEnd)));
        i = nEnd + 1;
    }
    if (!missing.empty())
        out += Wrap(ListLabel("missing"), missing, VIEW_LIST_INDENT);
    std::vector<ListedDay> damaged, doubtful;
    for (int i = 0; i < nDays; ++i) {
        const HistoryDayFiles& day = group.days[i];
        if (day.IsDamaged())
            damaged.push_back({i, DamageKey(day.nArchiveFault), Name(day.strCompressedName), DamageText(day),
                               DamageRunText(day.nArchiveFault)});
        if (!day.IsDoubtful())
            continue;
        ListedDay listed {i, std::to_string(day.nPlainDoubts) + "/" + std::to_string(day.nCompressedDoubts), "", "",
                          ""};
        for (const bool bPlain : {false, true}) {
            const unsigned nDoubts = bPlain ? day.nPlainDoubts : day.nCompressedDoubts;
            const TzString& name = bPlain ? day.strPlainName : day.strCompressedName;
            if (!nDoubts)
                continue;
            const bool bSecond = !listed.name.empty();
            listed.name += (bSecond ? " and " : "") + Name(name);
            listed.line += (bSecond ? "; " : "") + DoubtText(nDoubts, name, bPlain, group.nGroup);
            listed.runReason += (bSecond ? "; " : "") + DoubtText(nDoubts, TzString(), bPlain, group.nGroup);
        }
        doubtful.push_back(listed);
    }
    AppendListed(out, "damaged", damaged, folder);
    AppendListed(out, "doubtful", doubtful, folder);
}

std::string MonthLabel(const HistoryDate& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d %s ", date.nYear, g_rgszMonth[date.nMonth - 1]);
    return sz;
}

// One month of a group: the days of the range in it.
struct MonthSpan {
    HistoryDate month; // its first day's year and month
    int nFirst = 0;    // index of its first day in the range
    int nCount = 0;
    bool bWhole = false; // every day of the month lies in the range
};

std::vector<MonthSpan> MonthsOf(const CHistoryFolder& folder, int nStart)
{
    std::vector<MonthSpan> months;
    for (int i = nStart; i < folder.GetDayCount(); ++i) {
        const HistoryDate date = folder.GetDayDate(i);
        if (months.empty() || date.nDay == 1) {
            MonthSpan span;
            span.month = date;
            span.nFirst = i;
            span.bWhole = date.nDay == 1;
            months.push_back(span);
        }
        ++months.back().nCount;
    }
    for (MonthSpan& span : months) {
        HistoryDate next = span.month;
        next.nDay = 1;
        next.nMonth = span.month.nMonth % 12 + 1;
        next.nYear = span.month.nYear + (span.month.nMonth == 12 ? 1 : 0);
        span.bWhole = span.bWhole && HistoryDayNumber(next) - HistoryDayNumber(span.month) == span.nCount;
    }
    return months;
}

// The glyph every day of a month shows, or GLYPH_COUNT when they differ.
Glyph UniformGlyph(const HistoryGroupDays& group, const MonthSpan& span)
{
    Glyph nGlyph = GlyphOf(group.days[span.nFirst]);
    for (int i = span.nFirst + 1; i < span.nFirst + span.nCount; ++i)
        if (GlyphOf(group.days[i]) != nGlyph)
            return GLYPH_COUNT;
    return nGlyph;
}

void AppendCalendar(std::string& out, const CHistoryFolder& folder, const HistoryGroupDays& group, bool bColour)
{
    const int nDays = folder.GetDayCount();
    std::string ruler = "group " + GroupText(group.nGroup);
    ruler.resize(VIEW_LABEL_CHARS, ' ');
    for (int nDay = 1; nDay <= 31; ++nDay) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "%*d", (int)VIEW_CELL_CHARS, nDay);
        ruler += nDay % 2 ? sz : std::string(VIEW_CELL_CHARS, ' ');
    }
    out += ruler + "\n";
    // The group's rows start at its first file (or a name dated ahead).
    int nStart = 0;
    while (nStart < nDays && GlyphOf(group.days[nStart]) == GLYPH_NONE)
        ++nStart;
    if (nStart == nDays) {
        out += ListLabel("") + "no file in the range\n";
        AppendOddNames(out, group.odd, folder.GetToday());
        return;
    }
    if (nStart > 0 && group.bFirstDay)
        out += ListLabel("from") + IsoDate(group.firstDay) + ", the group's first file\n";
    const std::vector<MonthSpan> months = MonthsOf(folder, nStart);
    const bool bLong = nDays > VIEW_FULL_RANGE_DAYS;
    for (size_t m = 0; m < months.size(); ++m) {
        // A run of whole months of one glyph: gaps always, quiet months in
        // a long range before its latest twelve.
        const Glyph nGlyph = months[m].bWhole ? UniformGlyph(group, months[m]) : GLYPH_COUNT;
        const bool bRunnable = nGlyph == GLYPH_MISSING ||
                               (bLong && months.size() - m > (size_t)VIEW_FULL_MONTHS &&
                                (nGlyph == GLYPH_COMPRESSED || nGlyph == GLYPH_PLAIN || nGlyph == GLYPH_BOTH));
        size_t nRun = 1;
        while (bRunnable && m + nRun < months.size() && months[m + nRun].bWhole &&
               UniformGlyph(group, months[m + nRun]) == nGlyph &&
               (nGlyph == GLYPH_MISSING || months.size() - (m + nRun) > (size_t)VIEW_FULL_MONTHS))
            ++nRun;
        if (bRunnable && nRun >= (size_t)VIEW_RUN_MONTHS) {
            const MonthSpan& last = months[m + nRun - 1];
            out += MonthLabel(months[m].month) + " " + GlyphText(nGlyph, bColour) + " " +
                   (nGlyph == GLYPH_MISSING ? "missing" : std::string("all ") + g_rgszGlyphName[nGlyph]) + ", " +
                   std::to_string(nRun) + " months to " + IsoDate(folder.GetDayDate(last.nFirst + last.nCount - 1)) +
                   "\n";
            m += nRun - 1;
            continue;
        }
        std::string cells(VIEW_CELL_CHARS * (size_t)(folder.GetDayDate(months[m].nFirst).nDay - 1), ' ');
        for (int i = months[m].nFirst; i < months[m].nFirst + months[m].nCount; ++i)
            cells += std::string(VIEW_CELL_CHARS - 1, ' ') + GlyphText(GlyphOf(group.days[i]), bColour);
        while (!cells.empty() && cells.back() == ' ')
            cells.pop_back();
        const std::string label = MonthLabel(months[m].month);
        out += (cells.empty() ? label.substr(0, label.size() - 1) : label) + cells + "\n";
    }
    AppendDayList(out, folder, group);
    AppendOddNames(out, group.odd, folder.GetToday());
}

// Keys in the order written, for people reading the output.
typedef nlohmann::ordered_json Json;

Json DateOrNull(bool bHas, const HistoryDate& date)
{
    return bHas ? Json(IsoDate(date)) : Json(nullptr);
}

Json NameOrNull(const TzString& name)
{
    return name.empty() ? Json(nullptr) : JsonName(TzToUtf8(name));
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
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02X", (unsigned)nGroup);
    return sz;
}

std::string RenderHistoryCalendar(const CHistoryFolder& folder, bool bColour)
{
    std::string out;
    const int nDays = folder.GetDayCount();
    if (nDays > 0)
        out += Wrap("",
                    IsoDate(folder.GetDayDate(0)) + " to " + IsoDate(folder.GetDayDate(nDays - 1)) + ", " +
                        Count((unsigned)nDays, "day", "days") + "; today is " + IsoDate(folder.GetToday()),
                    2);
    else
        out += "no day of the range lies before today (" + IsoDate(folder.GetToday()) + ")\n";
    for (const HistoryGroupDays& group : folder.GetGroups()) {
        out += "\n";
        AppendCalendar(out, folder, group, bColour);
    }
    if (!folder.GetOtherNames().empty()) {
        out += "\nother names\n";
        AppendOddNames(out, folder.GetOtherNames(), folder.GetToday());
    }
    if (folder.GetGroups().empty())
        out += "\nno history files\n";
    out += "\n";
    static const Glyph s_rgnOrder[] = {GLYPH_COMPRESSED, GLYPH_PLAIN,   GLYPH_BOTH,    GLYPH_TODAY,
                                       GLYPH_MISSING,    GLYPH_DAMAGED, GLYPH_DOUBTFUL};
    for (Glyph nShown : s_rgnOrder)
        out += (nShown == s_rgnOrder[0] ? "" : "  ") + GlyphText(nShown, bColour) + " " + g_rgszGlyphName[nShown];
    return out + "\n";
}

std::string RenderHistoryTotals(const CHistoryFolder& folder)
{
    const HistoryFolderTotals& totals = folder.GetTotals();
    std::string days = Count(totals.nDays[HISTORY_DAY_COMPRESSED], "compressed", "compressed") + ", " +
                       Count(totals.nDays[HISTORY_DAY_PLAIN], "plain", "plain") + ", " +
                       Count(totals.nDays[HISTORY_DAY_BOTH], "both", "both") + ", " +
                       Count(totals.nDays[HISTORY_DAY_MISSING], "missing", "missing") + ", " +
                       Count(totals.nToday, "file of today", "files of today") + "; " +
                       Count(totals.nDamaged, "damaged", "damaged") + ", " +
                       Count(totals.nDoubtful, "doubtful", "doubtful");
    if (totals.nBeforeFirst)
        days += ", " + std::to_string(totals.nBeforeFirst) + " before their group's first file";
    std::string out = Wrap("days: ", days + "; " + Count(totals.nOddNames, "odd name", "odd names"), 6);
    out += Wrap("bytes: ",
                std::to_string(totals.nPlainBytes) + " in " +
                    Count(totals.nPlainFiles, "history file", "history files") + ", " +
                    std::to_string(totals.nCompressedBytes) + " in " +
                    Count(totals.nCompressedFiles, "archive", "archives"),
                7);
    if (totals.nShareArchives) {
        char sz[160];
        std::snprintf(sz, sizeof sz, "an archive is %.1f%% of its history file (by the headers of %s)",
                      100 * totals.dArchiveShare, Count(totals.nShareArchives, "archive", "archives").c_str());
        out += Wrap("", sz, 2);
    }
    out += "oldest plain day: " + (totals.bOldestPlain ? IsoDate(totals.oldestPlain) : std::string("none")) + "\n";
    const HistoryJobForecast& job = folder.GetForecast();
    if (job.nDays > 0) {
        std::string text = "tonight's job with --days " + std::to_string(job.nDays) + " compresses " +
                           Count(job.nFiles, "history file", "history files");
        if (job.nFiles)
            text += " (" + std::to_string(job.nBytes) + " bytes, " +
                    Glued(IsoDate(job.oldest) + " to " + IsoDate(job.newest)) + ")";
        if (job.nReplaced)
            text += "; " + Count(job.nReplaced, "replaces the archive", "replace the archives") + " there";
        out += Wrap("", text, 2);
    }
    out += Wrap("newest archive: ",
                totals.bNewestArchive ? IsoDate(totals.newestArchive) + " (" + Name(totals.strNewestArchive) + ")"
                                      : std::string("none"),
                2);
    return out;
}

std::string RenderHistoryStatusJson(const CHistoryFolder& folder)
{
    typedef Json json;
    json root;
    root["folder"] = JsonName(TzToUtf8(folder.GetFolder()));
    root["today"] = IsoDate(folder.GetToday());
    const int nDays = folder.GetDayCount();
    root["from"] = DateOrNull(nDays > 0, folder.GetDayDate(0));
    root["to"] = DateOrNull(nDays > 0, folder.GetDayDate(nDays - 1));
    json groups = json::array(), odd = json::array();
    auto addOdd = [&](const HistoryOddName& name) {
        odd.push_back({{"name", JsonName(TzToUtf8(name.strName))},
                       {"group", name.nGroup >= 0 ? json(GroupText(name.nGroup)) : json(nullptr)},
                       {"reason", OddReasonKey(name.nReason)},
                       {"bytes", name.nBytes},
                       {"job_date", DateOrNull(name.bJobDate, name.jobDate)},
                       {"text", OddReasonText(name, folder.GetToday())}});
    };
    // Twenty years of sixteen groups are over 100,000 days: they are
    // written one a line as they come, not held as a document.
    std::string days;
    for (const HistoryGroupDays& group : folder.GetGroups()) {
        groups.push_back(GroupText(group.nGroup));
        for (int i = 0; i < nDays; ++i) {
            const HistoryDayFiles& day = group.days[i];
            const std::string reason = DayReason(day, group.nGroup);
            const json entry = {{"date", IsoDate(folder.GetDayDate(i))},
                                {"group", GroupText(group.nGroup)},
                                {"state", g_rgszStateName[day.State()]},
                                {"today", day.bToday},
                                {"plain_bytes", day.nPlainBytes},
                                {"compressed_bytes", day.nCompressedBytes},
                                {"plain_name", NameOrNull(day.strPlainName)},
                                {"compressed_name", NameOrNull(day.strCompressedName)},
                                {"missing", day.IsMissing()},
                                {"before_first_file", day.bBeforeFirst},
                                {"damaged", day.IsDamaged()},
                                {"damage", day.IsDamaged() ? json(DamageKey(day.nArchiveFault)) : json(nullptr)},
                                {"doubtful", day.IsDoubtful()},
                                {"doubts", DoubtKeys(day.nPlainDoubts | day.nCompressedDoubts)},
                                {"reason", reason.empty() ? json(nullptr) : json(reason)}};
            days += (days.empty() ? "\n" : ",\n") + JsonDump(entry);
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
    jsonTotals["newest_archive"] = totals.bNewestArchive ? json({{"date", IsoDate(totals.newestArchive)},
                                                                 {"name", JsonName(TzToUtf8(totals.strNewestArchive))}})
                                                         : json(nullptr);
    const HistoryJobForecast& job = folder.GetForecast();
    if (job.nDays > 0)
        jsonTotals["job"] = {{"days", job.nDays},
                             {"files", job.nFiles},
                             {"replaced", job.nReplaced},
                             {"bytes", job.nBytes},
                             {"oldest", DateOrNull(job.nFiles > 0, job.oldest)},
                             {"newest", DateOrNull(job.nFiles > 0, job.newest)}};
    jsonTotals["damaged"] = totals.nDamaged;
    jsonTotals["doubtful"] = totals.nDoubtful;
    jsonTotals["before_first_file"] = totals.nBeforeFirst;
    jsonTotals["archive_share"] = totals.nShareArchives ? json(totals.dArchiveShare) : json(nullptr);
    jsonTotals["share_archives"] = totals.nShareArchives;
    auto field = [](const char* pszKey, const json& value) { return JsonString(pszKey) + ": " + JsonDump(value); };
    std::string out = "{";
    for (const auto& item : root.items())
        out += field(item.key().c_str(), item.value()) + ",\n";
    out += "\"days\": [" + days + "\n],\n";
    out += field("odd_names", odd) + ",\n";
    out += field("totals", jsonTotals) + "}\n";
    return out;
}
