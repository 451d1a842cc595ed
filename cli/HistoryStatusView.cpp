/*
 * Renders a finished tarnzip::history::Status as a calendar, as totals or as JSON, and returns the
 * text without printing it. For the calendar, GlyphOf reduces a day to one sign, AppendCalendar
 * sets the signs in month rows or folds whole months into one row, and AppendDayList explains the
 * days that need a look. Running text goes through Wrap, which breaks lines at blanks; Count and
 * Glued put VIEW_GLUE where a break is unwanted, and Wrap turns it back into a blank. That makes
 * Wrap a required last step for glued text. The JSON is partly joined by hand so that the many
 * days need not be held as one document.
 */
#include "cli/HistoryStatusView.h"

#include "cli/ToolJson.h"
#include "cli/ToolOutput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace th = tarnzip::history;

namespace {

// Indexed by month minus 1.
const char* const g_rgszMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Glyphs: the usual states are quiet, a gap or a fault is loud.
enum Glyph {
    // GlyphOf casts a th::DayState straight to a Glyph, so the values for the day states must keep
    // that enum's numbering. The three tables below are indexed by Glyph as well and have to
    // change with it.
    GLYPH_MISSING,
    GLYPH_PLAIN,
    GLYPH_COMPRESSED,
    GLYPH_BOTH,
    GLYPH_TODAY,
    GLYPH_DAMAGED,
    GLYPH_DOUBTFUL,
    GLYPH_NONE, // outside the range, or before the group's first file
    // Besides sizing the tables, this serves as UniformGlyph's answer for a mixed month, so such a
    // result must not be used as an index.
    GLYPH_COUNT
};

const char g_rgcGlyph[GLYPH_COUNT] = {'X', 'o', '.', '=', '*', '!', '?', ' '};
// GLYPH_NONE has no colour, so a blank cell stays a bare blank and AppendCalendar can trim it at
// the end of a row.
const char* const g_rgszColour[GLYPH_COUNT] = {"\x1b[1;31m", "\x1b[33m",   "\x1b[32m",   "\x1b[36m",
                                               "\x1b[1;35m", "\x1b[1;41m", "\x1b[1;34m", ""};
const char* const g_rgszGlyphName[GLYPH_COUNT] = {"missing",      "plain",   "compressed", "both",
                                                  "today's file", "damaged", "doubtful",   ""};

// The label before a calendar row ("2015 Mar "), and a day's cell.
constexpr size_t VIEW_LABEL_CHARS = 9;
// One blank and one glyph; the escape codes of a colour are extra bytes that take no column.
constexpr size_t VIEW_CELL_CHARS = 2;
// The listing's labels ("  missing   ") and its continuation lines.
constexpr size_t VIEW_LIST_INDENT = 12;
// Runs of this many damaged or doubtful days or more take one line.
constexpr size_t VIEW_RUN_DAYS = 3;
// Runs of this many whole months or more take one row.
constexpr int VIEW_RUN_MONTHS = 2;
// In a longer range, the latest months are always drawn day by day.
constexpr int VIEW_FULL_MONTHS = 12;
// Long enough for a full leap year, which is thus still drawn day by day.
constexpr int VIEW_FULL_RANGE_DAYS = 366;

// Resets the colour after the glyph, so that it does not run on into the text that follows.
std::string GlyphText(Glyph nGlyph, bool bColour)
{
    std::string text(1, g_rgcGlyph[nGlyph]);
    return bColour && *g_rgszColour[nGlyph] ? g_rgszColour[nGlyph] + text + "\x1b[0m" : text;
}

// The order of the tests is the order of importance: a damaged day shows '!' even if it is also
// doubtful, and a doubtful file of today shows '?' and not '*'. Today without an uncompressed file
// falls through to its plain state.
Glyph GlyphOf(const th::Day& day)
{
    if (day.damaged())
        return GLYPH_DAMAGED;
    if (day.doubtful())
        return GLYPH_DOUBTFUL;
    if (day.today && !day.plain_name.empty())
        return GLYPH_TODAY;
    // Days before the group's first file are blank, so they do not look like gaps.
    if (day.state == th::DayState::missing && day.before_first)
        return GLYPH_NONE;
    return (Glyph)day.state;
}

// Days since 1 March of year 0 (proleptic Gregorian), for counting days.
long DayNumber(const th::Date& date)
{
    // January and February count as the end of the year before, which puts the leap day last in
    // its year. With March as 0, (153 * nMonth + 2) / 5 gives the days before a month: 31 for
    // April, 61 for May. Only differences matter to the caller: 1 March 2024 minus 28 February
    // 2024 is 2.
    const long nYear = date.year - (date.month <= 2 ? 1 : 0);
    const long nMonth = (date.month + 9) % 12; // March is 0
    return 365 * nYear + nYear / 4 - nYear / 100 + nYear / 400 + (153 * nMonth + 2) / 5 + date.day - 1;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int nYear, int nMonth)
{
    static const int s_rgnDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    return nMonth == 2 && bLeap ? 29 : s_rgnDays[nMonth - 1];
}

// Columns a text takes: one per character (UTF-8 lead byte).
size_t Columns(const std::string& text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // such as é takes one column.
    return (size_t)std::count_if(text.begin(), text.end(), [](char c) { return ((unsigned char)c & 0xC0) != 0x80; });
}

// Joins words that Wrap keeps on one line ("3 days"); a blank in the end.
// Names never hold it: DisplayName escapes control characters.
constexpr char VIEW_GLUE = '\x1f';

// The result has to pass through Wrap, or the control character would stay in the output.
std::string Glued(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', VIEW_GLUE);
    return text;
}

// "1 day", "3 days", kept on one line.
std::string Count(unsigned n, const char* pszOne, const char* pszMany)
{
    // Ties the number to the first word after it; a unit of two words, such as "history files",
    // may still break between them.
    return std::to_string(n) + VIEW_GLUE + (n == 1 ? pszOne : pszMany);
}

// The words of text after prefix, wrapped at HISTORY_VIEW_COLUMNS with
// continuation lines indented by nIndent; a word longer than a line is cut.
std::string Wrap(const std::string& prefix, const std::string& text, size_t nIndent)
{
    // Adds word after word and starts a new line when the next one does not fit. Both the prefix
    // and nIndent must be narrower than HISTORY_VIEW_COLUMNS: the room left is an unsigned
    // difference, and a full-width indent would leave no column for a cut word to advance.
    std::string out = prefix, line;
    size_t nUsed = Columns(prefix);
    size_t nStart = 0;
    // The prefix does not count as a word, so the first word follows it without an extra blank.
    bool bLineEmpty = true;
    // The last word moves nStart to size + 1, which ends the loop; for an empty text that happens
    // after one empty word.
    while (nStart <= text.size()) {
        size_t nEnd = text.find(' ', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        std::string word = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        // Blanks in a row produce empty words, so they shrink to a single blank.
        if (word.empty())
            continue;
        // A word leaves this loop once it fits. Otherwise the line is broken first, and only a
        // word that stands first on its line is cut, with the rest going round again.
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
                // Takes the continuation bytes along with their lead byte, so the cut does not
                // split a UTF-8 character.
                while (nCut < word.size() && ((unsigned char)word[nCut] & 0xC0) == 0x80)
                    ++nCut;
                ++nColumns;
            }
            out += word.substr(0, nCut) + "\n" + std::string(nIndent, ' ');
            word.erase(0, nCut);
            nUsed = nIndent;
        }
    }
    // Done after the breaking, since a glue turned back earlier would be an ordinary place to
    // break.
    std::replace(out.begin(), out.end(), VIEW_GLUE, ' ');
    return out + "\n";
}

std::string Name(const std::string& name)
{
    return DisplayName(name);
}

// The library's text with "--group 0A" kept on one line.
std::string GluedOption(std::string text)
{
    // "--group " has eight characters, so index 7 is its blank. The search resumes behind it,
    // which handles a text that names the option more than once.
    for (size_t n = 0; (n = text.find("--group ", n)) != std::string::npos; n += 8)
        text[n + 7] = VIEW_GLUE;
    return text;
}

// Why a name is doubtful; without a name, as a run of days says it.
std::string DoubtText(unsigned nDoubts, const std::string& name, bool bPlain, int nGroup)
{
    return GluedOption(th::doubt_text(nDoubts, name, bPlain, nGroup));
}

// The position is the bit number of the doubt: a mask of 5 has bits 0 and 2 set and gives
// "name_length" and "date_digits". The loop in DoubtKeys runs over these four entries, so a new
// key needs a higher bound there.
const char* const g_rgszDoubtKey[] = {"name_length", "lower_case", "date_digits", "dated_ahead"};

nlohmann::ordered_json DoubtKeys(unsigned nDoubts)
{
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (unsigned i = 0; i < 4; ++i)
        if (nDoubts & (1u << i))
            keys.push_back(g_rgszDoubtKey[i]);
    return keys;
}

// What every archive of a run of damaged days shares.
std::string DamageRunText(th::ArchiveFault nFault)
{
    // The two payload faults are worded for several files at once. For the other faults fault_text
    // is asked with a Day that holds nothing but the fault, so no single file's data enters the
    // text of a run.
    switch (nFault) {
    case th::ArchiveFault::payload_short:
        return "each file ends before the payload its header names";
    case th::ArchiveFault::payload_long:
        return "bytes follow the payload each header names";
    default:
        break;
    }
    th::Day day;
    day.archive_fault = nFault;
    return th::fault_text(day);
}

// "  missing   " and the like.
std::string ListLabel(const char* pszLabel)
{
    // Padding to a fixed width lines up the texts behind the labels: "  damaged" gets three blanks
    // to reach twelve. A longer label would be cut.
    std::string label = std::string("  ") + pszLabel;
    label.resize(VIEW_LIST_INDENT, ' ');
    return label;
}

// Serves the odd names of a group and those under "other names" alike.
void AppendOddNames(std::string& out, const std::vector<th::OddName>& odd, const th::Date& today)
{
    for (const th::OddName& name : odd)
        out += Wrap(ListLabel("odd"), Name(name.name) + ": " + th::odd_text(name, today), VIEW_LIST_INDENT);
}

// A damaged or doubtful day as the listing shows it: alone, or in a run of
// days that share the key.
struct ListedDay {
    // Index into the group's days, not a day of the month; neighbouring indexes are what makes a
    // run.
    int nDay;
    // Days join a run only if this is equal: the fault's key for damage, or both doubt masks for
    // doubt.
    std::string key;
    std::string name; // as shown
    std::string line; // why, for this day alone
    // Says why without naming a file, as it has to hold for the whole run.
    std::string runReason;
};

// Expects the items in rising order of nDay, as AppendDayList collects them. With one shared key,
// days 4, 5, 6 and 9 give one line for 4 to 6 and a separate line for 9.
void AppendListed(std::string& out, const char* pszLabel, const std::vector<ListedDay>& items, const th::Group& group)
{
    for (size_t i = 0; i < items.size();) {
        size_t nEnd = i;
        while (nEnd + 1 < items.size() && items[nEnd + 1].nDay == items[nEnd].nDay + 1 &&
               items[nEnd + 1].key == items[i].key)
            ++nEnd;
        if (nEnd - i + 1 >= VIEW_RUN_DAYS) {
            out += Wrap(ListLabel(pszLabel),
                        Glued(th::iso_date(group.days[items[i].nDay].date) + " to " +
                              th::iso_date(group.days[items[nEnd].nDay].date)) +
                            ", " + Count((unsigned)(nEnd - i + 1), "day", "days") + " (" + items[i].name + " to " +
                            items[nEnd].name + "): " + items[i].runReason,
                        VIEW_LIST_INDENT);
        } else {
            // A run of one or two days is too short to fold and gets a line for each day, with its
            // own reason.
            for (size_t k = i; k <= nEnd; ++k)
                out += Wrap(ListLabel(pszLabel),
                            th::iso_date(group.days[items[k].nDay].date) + " " + items[k].name + ": " + items[k].line,
                            VIEW_LIST_INDENT);
        }
        i = nEnd + 1;
    }
}

// The days to look at below a group's calendar: the missing ones, then the
// damaged and the doubtful, each a run of three days or more as a range.
void AppendDayList(std::string& out, const th::Group& group)
{
    // The missing days become one comma-separated text, while damaged and doubtful days are
    // collected first and folded by AppendListed.
    const int nDays = (int)group.days.size();
    std::string missing;
    for (int i = 0; i < nDays;) {
        if (!group.days[i].missing()) {
            ++i;
            continue;
        }
        int nEnd = i;
        while (nEnd + 1 < nDays && group.days[nEnd + 1].missing())
            ++nEnd;
        // Here two missing days in a row are already written as a range. The glue also covers the
        // blank before "to", so both dates stay on one line.
        missing += (missing.empty() ? "" : ", ") + th::iso_date(group.days[i].date);
        if (nEnd > i)
            missing += Glued(" to " + th::iso_date(group.days[nEnd].date));
        i = nEnd + 1;
    }
    if (!missing.empty())
        out += Wrap(ListLabel("missing"), missing, VIEW_LIST_INDENT);
    std::vector<ListedDay> damaged, doubtful;
    for (int i = 0; i < nDays; ++i) {
        const th::Day& day = group.days[i];
        // No continue follows, so a day that is damaged and doubtful appears in both lists,
        // although its calendar cell shows the damage alone.
        if (day.damaged())
            damaged.push_back({i, th::key(day.archive_fault), Name(day.compressed_name), th::fault_text(day),
                               DamageRunText(day.archive_fault)});
        if (!day.doubtful())
            continue;
        // The key joins the two masks, uncompressed file first: "2/0" and "0/2" are different
        // doubts and do not share a run.
        ListedDay listed {i, std::to_string(day.plain_doubts) + "/" + std::to_string(day.compressed_doubts), "", "",
                          ""};
        // The archive comes first, then the history file; one without doubts adds nothing to the
        // line.
        for (const bool bPlain : {false, true}) {
            const unsigned nDoubts = bPlain ? day.plain_doubts : day.compressed_doubts;
            const std::string& name = bPlain ? day.plain_name : day.compressed_name;
            if (!nDoubts)
                continue;
            // Has to be taken before the name is added, because the three texts below use it to
            // decide on their separators.
            const bool bSecond = !listed.name.empty();
            listed.name += (bSecond ? " and " : "") + Name(name);
            listed.line += (bSecond ? "; " : "") + DoubtText(nDoubts, name, bPlain, group.group);
            listed.runReason += (bSecond ? "; " : "") + DoubtText(nDoubts, std::string(), bPlain, group.group);
        }
        doubtful.push_back(listed);
    }
    AppendListed(out, "damaged", damaged, group);
    AppendListed(out, "doubtful", doubtful, group);
}

// A four-digit year gives nine characters, "2015 Mar ", which equals VIEW_LABEL_CHARS and keeps
// the rows under the ruler.
std::string MonthLabel(const th::Date& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d %s ", date.year, g_rgszMonth[date.month - 1]);
    return sz;
}

// One month of a group: the days of the range in it.
struct MonthSpan {
    th::Date month; // its first day's year and month
    int nFirst = 0; // index of its first day in the range
    int nCount = 0;
    bool bWhole = false; // every day of the month lies in the range
};

// Relies on the days being consecutive and in rising order: a new span starts at the first day
// looked at and at every 1st of a month.
std::vector<MonthSpan> MonthsOf(const th::Group& group, int nStart)
{
    std::vector<MonthSpan> months;
    for (int i = nStart; i < (int)group.days.size(); ++i) {
        const th::Date& date = group.days[i].date;
        if (months.empty() || date.day == 1) {
            MonthSpan span;
            span.month = date;
            span.nFirst = i;
            // Provisional: the month starts on its 1st, but whether it also reaches its end is
            // known only after counting.
            span.bWhole = date.day == 1;
            months.push_back(span);
        }
        ++months.back().nCount;
    }
    // 28 counted days make a whole February in 2023 but not in 2024, where the range would have
    // ended a day early.
    for (MonthSpan& span : months)
        span.bWhole = span.bWhole && DaysInMonth(span.month.year, span.month.month) == span.nCount;
    return months;
}

// The glyph every day of a month shows, or GLYPH_COUNT when they differ.
Glyph UniformGlyph(const th::Group& group, const MonthSpan& span)
{
    Glyph nGlyph = GlyphOf(group.days[span.nFirst]);
    for (int i = span.nFirst + 1; i < span.nFirst + span.nCount; ++i)
        if (GlyphOf(group.days[i]) != nGlyph)
            return GLYPH_COUNT;
    return nGlyph;
}

void AppendCalendar(std::string& out, const th::Status& status, const th::Group& group, bool bColour)
{
    const int nDays = (int)group.days.size();
    std::string ruler = "group " + th::group_name(group.group);
    // Padded to the label width, so that the day numbers stand above their cells.
    ruler.resize(VIEW_LABEL_CHARS, ' ');
    for (int nDay = 1; nDay <= 31; ++nDay) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "%*d", (int)VIEW_CELL_CHARS, nDay);
        // Odd days are numbered and even ones left blank, since two-digit numbers in cells of two
        // columns would run together.
        ruler += nDay % 2 ? sz : std::string(VIEW_CELL_CHARS, ' ');
    }
    out += ruler + "\n";
    // The group's rows start at its first file (or a name dated ahead).
    int nStart = 0;
    while (nStart < nDays && GlyphOf(group.days[nStart]) == GLYPH_NONE)
        ++nStart;
    // Also true for a group without days. The odd names are still listed, as they do not depend on
    // the range.
    if (nStart == nDays) {
        out += ListLabel("") + "no file in the range\n";
        AppendOddNames(out, group.odd, status.today);
        return;
    }
    // Explains the rows left out above; if the first day already has a glyph, nothing was left
    // out.
    if (nStart > 0 && group.first_file)
        out += ListLabel("from") + th::iso_date(*group.first_file) + ", the group's first file\n";
    const std::vector<MonthSpan> months = MonthsOf(group, nStart);
    const bool bLong = nDays > VIEW_FULL_RANGE_DAYS;
    for (size_t m = 0; m < months.size(); ++m) {
        // A run of whole months of one glyph: gaps always, quiet months in
        // a long range before its latest twelve.
        const Glyph nGlyph = months[m].bWhole ? UniformGlyph(group, months[m]) : GLYPH_COUNT;
        // A month that is not whole or has mixed glyphs came out as GLYPH_COUNT and fails both
        // tests. Missing months may fold anywhere; for the quiet glyphs the distance from the end
        // counts: with 30 months in a long range, indexes 0 to 17 may fold and the last twelve are
        // drawn.
        const bool bRunnable = nGlyph == GLYPH_MISSING ||
                               (bLong && months.size() - m > (size_t)VIEW_FULL_MONTHS &&
                                (nGlyph == GLYPH_COMPRESSED || nGlyph == GLYPH_PLAIN || nGlyph == GLYPH_BOTH));
        size_t nRun = 1;
        // Repeats the limit for each added month, so that a quiet run does not reach into the
        // latest twelve.
        while (bRunnable && m + nRun < months.size() && months[m + nRun].bWhole &&
               UniformGlyph(group, months[m + nRun]) == nGlyph &&
               (nGlyph == GLYPH_MISSING || months.size() - (m + nRun) > (size_t)VIEW_FULL_MONTHS))
            ++nRun;
        // A single month gains nothing by folding and is drawn as a normal row.
        if (bRunnable && nRun >= (size_t)VIEW_RUN_MONTHS) {
            const MonthSpan& last = months[m + nRun - 1];
            // The extra blank puts the glyph in the column of day 1.
            out += MonthLabel(months[m].month) + " " + GlyphText(nGlyph, bColour) + " " +
                   (nGlyph == GLYPH_MISSING ? "missing" : std::string("all ") + g_rgszGlyphName[nGlyph]) + ", " +
                   std::to_string(nRun) + " months to " + th::iso_date(group.days[last.nFirst + last.nCount - 1].date) +
                   "\n";
            // Stops at the last folded month, because the loop adds one more.
            m += nRun - 1;
            continue;
        }
        // Blank cells for the days before the first one shown: a month that starts on the 15th
        // gets 28 blanks, so the 15th stands under its number.
        std::string cells(VIEW_CELL_CHARS * (size_t)(group.days[months[m].nFirst].date.day - 1), ' ');
        for (int i = months[m].nFirst; i < months[m].nFirst + months[m].nCount; ++i)
            cells += std::string(VIEW_CELL_CHARS - 1, ' ') + GlyphText(GlyphOf(group.days[i]), bColour);
        // Only uncoloured blanks are removed, since a coloured glyph ends in its reset code.
        while (!cells.empty() && cells.back() == ' ')
            cells.pop_back();
        const std::string label = MonthLabel(months[m].month);
        // A row without cells also drops the label's own last blank, so no line ends in one.
        out += (cells.empty() ? label.substr(0, label.size() - 1) : label) + cells + "\n";
    }
    AppendDayList(out, group);
    AppendOddNames(out, group.odd, status.today);
}

// Keys in the order written, for people reading the output.
typedef nlohmann::ordered_json Json;

// An absent date is written as null, so a reader need not tell it from an empty text.
Json DateOrNull(const std::optional<th::Date>& date)
{
    return date ? Json(th::iso_date(*date)) : Json(nullptr);
}

Json NameOrNull(const std::string& name)
{
    return name.empty() ? Json(nullptr) : JsonName(name);
}

} // namespace

std::string RenderHistoryCalendar(const tarnzip::history::Status& status, bool bColour)
{
    std::string out;
    // Both ends belong to the range, hence the + 1: 1 March to 31 March is 31 days.
    if (status.first_day && status.last_day)
        out +=
            Wrap("",
                 th::iso_date(*status.first_day) + " to " + th::iso_date(*status.last_day) + ", " +
                     Count((unsigned)(DayNumber(*status.last_day) - DayNumber(*status.first_day) + 1), "day", "days") +
                     "; today is " + th::iso_date(status.today),
                 2);
    else
        out += "no day of the range lies before today (" + th::iso_date(status.today) + ")\n";
    for (const th::Group& group : status.groups) {
        out += "\n";
        AppendCalendar(out, status, group, bColour);
    }
    // Names that are kept outside the groups get a block of their own.
    if (!status.other.empty()) {
        out += "\nother names\n";
        AppendOddNames(out, status.other, status.today);
    }
    if (status.groups.empty())
        out += "\nno history files\n";
    out += "\n";
    // The legend has its own order, with the usual states first. GLYPH_NONE is left out, as a
    // blank needs no explanation.
    static const Glyph s_rgnOrder[] = {GLYPH_COMPRESSED, GLYPH_PLAIN,   GLYPH_BOTH,    GLYPH_TODAY,
                                       GLYPH_MISSING,    GLYPH_DAMAGED, GLYPH_DOUBTFUL};
    for (Glyph nShown : s_rgnOrder)
        out += (nShown == s_rgnOrder[0] ? "" : "  ") + GlyphText(nShown, bColour) + " " + g_rgszGlyphName[nShown];
    return out + "\n";
}

// The counts go through Count even where both word forms are the same, because that is what keeps
// a number and its word on one line.
std::string RenderHistoryTotals(const tarnzip::history::Status& status)
{
    const th::Totals& totals = status.totals;
    std::string days = Count(totals.compressed_days, "compressed", "compressed") + ", " +
                       Count(totals.plain_days, "plain", "plain") + ", " + Count(totals.both_days, "both", "both") +
                       ", " + Count(totals.missing_days, "missing", "missing") + ", " +
                       Count(totals.today_files, "file of today", "files of today") + "; " +
                       Count(totals.damaged_days, "damaged", "damaged") + ", " +
                       Count(totals.doubtful_days, "doubtful", "doubtful");
    if (totals.before_first_days)
        days += ", " + std::to_string(totals.before_first_days) + " before their group's first file";
    // The indents 6 and 7 are the lengths of "days: " and "bytes: ", so continuation lines start
    // under the first word.
    std::string out = Wrap("days: ", days + "; " + Count(totals.odd_names, "odd name", "odd names"), 6);
    out += Wrap("bytes: ",
                std::to_string(totals.plain_bytes) + " in " +
                    Count(totals.plain_files, "history file", "history files") + ", " +
                    std::to_string(totals.compressed_bytes) + " in " +
                    Count(totals.compressed_files, "archive", "archives"),
                7);
    // Without archives to compare there is no share to show. The value is a fraction: 0.125 prints
    // as 12.5%. The glue from Count passes through snprintf and is replaced by Wrap.
    if (totals.share_archives) {
        char sz[160];
        std::snprintf(sz, sizeof sz, "an archive is %.1f%% of its history file (by the headers of %s)",
                      100 * totals.archive_share, Count(totals.share_archives, "archive", "archives").c_str());
        out += Wrap("", sz, 2);
    }
    out += "oldest plain day: " + (totals.oldest_plain ? th::iso_date(*totals.oldest_plain) : std::string("none")) + "\n";
    const th::Forecast& job = status.forecast;
    // A forecast of 0 days means that none was asked for, and the line is left out.
    if (job.days > 0) {
        std::string text = "tonight's job with --days " + std::to_string(job.days) + " compresses " +
                           Count(job.files, "history file", "history files");
        // The dates are read only when there are files, as an empty forecast has no oldest or
        // newest one.
        if (job.files)
            text += " (" + std::to_string(job.bytes) + " bytes, " +
                    Glued(th::iso_date(job.oldest) + " to " + th::iso_date(job.newest)) + ")";
        if (job.replaced)
            text += "; " + Count(job.replaced, "replaces the archive", "replace the archives") + " there";
        out += Wrap("", text, 2);
    }
    out += Wrap("newest archive: ",
                totals.newest_archive ? th::iso_date(*totals.newest_archive) + " (" + Name(totals.newest_archive_name) + ")"
                                      : std::string("none"),
                2);
    return out;
}

// Builds the small parts as JSON values and the days as text, then joins them so that the members
// come out as folder, today, from, to, groups, days, odd_names and totals.
std::string RenderHistoryStatusJson(const tarnzip::history::Status& status)
{
    typedef Json json;
    json root;
    root["folder"] = JsonName(status.folder);
    root["today"] = th::iso_date(status.today);
    root["from"] = DateOrNull(status.first_day);
    root["to"] = DateOrNull(status.last_day);
    json groups = json::array(), odd = json::array();
    // Collects the odd names of the groups and the ungrouped ones in one array; a negative group
    // number becomes null. The braces hold pairs that start with a string, which nlohmann::json
    // reads as an object.
    auto addOdd = [&](const th::OddName& name) {
        odd.push_back({{"name", JsonName(name.name)},
                       {"group", name.group >= 0 ? json(th::group_name(name.group)) : json(nullptr)},
                       {"reason", th::key(name.reason)},
                       {"bytes", name.size},
                       {"job_date", DateOrNull(name.job_date)},
                       {"text", th::odd_text(name, status.today)}});
    };
    // Twenty years of sixteen groups are over 100,000 days: they are
    // written one a line as they come, not held as a document.
    std::string days;
    for (const th::Group& group : status.groups) {
        // Holds the names of the groups only; the days refer to them by their "group" member.
        groups.push_back(th::group_name(group.group));
        for (const th::Day& day : group.days) {
            const std::string reason = th::day_reason(day, group.group);
            // "doubts" is the union of both files' masks: 1 for the uncompressed file and 4 for
            // the archive give "name_length" and "date_digits", without saying which file has
            // which. Missing names, damage and reasons are written as null, so the entries share
            // one set of keys.
            const json entry = {{"date", th::iso_date(day.date)},
                                {"group", th::group_name(group.group)},
                                {"state", th::key(day.state)},
                                {"today", day.today},
                                {"plain_bytes", day.plain_size},
                                {"compressed_bytes", day.compressed_size},
                                {"plain_name", NameOrNull(day.plain_name)},
                                {"compressed_name", NameOrNull(day.compressed_name)},
                                {"missing", day.missing()},
                                {"before_first_file", day.before_first},
                                {"damaged", day.damaged()},
                                {"damage", day.damaged() ? json(th::key(day.archive_fault)) : json(nullptr)},
                                {"doubtful", day.doubtful()},
                                {"doubts", DoubtKeys(day.plain_doubts | day.compressed_doubts)},
                                {"reason", reason.empty() ? json(nullptr) : json(reason)}};
            // The separator goes before an entry, so none is left over after the last one.
            days += (days.empty() ? "\n" : ",\n") + JsonDump(entry);
        }
        for (const th::OddName& name : group.odd)
            addOdd(name);
    }
    for (const th::OddName& name : status.other)
        addOdd(name);
    // Assigned after the loop because the array is copied; an earlier assignment would store it
    // empty.
    root["groups"] = groups;

    const th::Totals& totals = status.totals;
    json jsonTotals = {{"compressed", totals.compressed_days},
                       {"plain", totals.plain_days},
                       {"both", totals.both_days},
                       {"missing", totals.missing_days},
                       {"today", totals.today_files},
                       {"odd_names", totals.odd_names},
                       {"plain_files", totals.plain_files},
                       {"compressed_files", totals.compressed_files},
                       {"plain_bytes", totals.plain_bytes},
                       {"compressed_bytes", totals.compressed_bytes},
                       {"ratio", totals.ratio > 0 ? json(totals.ratio) : json(nullptr)},
                       {"oldest_plain", DateOrNull(totals.oldest_plain)}};
    jsonTotals["newest_archive"] = totals.newest_archive ? json({{"date", th::iso_date(*totals.newest_archive)},
                                                                 {"name", JsonName(totals.newest_archive_name)}})
                                                         : json(nullptr);
    const th::Forecast& job = status.forecast;
    // Without a forecast the "job" member is absent, not null. With one that takes no files, its
    // two dates are null.
    if (job.days > 0)
        jsonTotals["job"] = {{"days", job.days},
                             {"files", job.files},
                             {"replaced", job.replaced},
                             {"bytes", job.bytes},
                             {"oldest", job.files > 0 ? json(th::iso_date(job.oldest)) : json(nullptr)},
                             {"newest", job.files > 0 ? json(th::iso_date(job.newest)) : json(nullptr)}};
    jsonTotals["damaged"] = totals.damaged_days;
    jsonTotals["doubtful"] = totals.doubtful_days;
    jsonTotals["before_first_file"] = totals.before_first_days;
    jsonTotals["archive_share"] = totals.share_archives ? json(totals.archive_share) : json(nullptr);
    jsonTotals["share_archives"] = totals.share_archives;
    // Writes one member of the outer object, with the key quoted and escaped by JsonString.
    auto field = [](const char* pszKey, const json& value) { return JsonString(pszKey) + ": " + JsonDump(value); };
    std::string out = "{";
    // A comma can follow each of these members because "days" comes after them.
    for (const auto& item : root.items())
        out += field(item.key().c_str(), item.value()) + ",\n";
    // Inserted as it stands, since the entries are already JSON; without days the result is still
    // a valid empty array.
    out += "\"days\": [" + days + "\n],\n";
    out += field("odd_names", odd) + ",\n";
    out += field("totals", jsonTotals) + "}\n";
    return out;
}
