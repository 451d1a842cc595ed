// The jobs on a folder of the host's daily history files, GGYYMMDD.hst
// (group GG in hex, the date), compressed as GGYYMMDD.hsz:
//
//   tarnzip::Options options;
//   auto done = tarnzip::history::compress_aged("/data", {30}, options,
//       [](const tarnzip::history::FileResult& f) { std::cout << f.name << '\n'; });
//
// A history file is deleted only after its compressed file is complete
// under its final name, and only if it is still the file that was read. A
// failing file is reported and the job goes on; a job stops early only when
// its parameters are refused, at a day without files (expansion) or when
// Options::stop is set.
#pragma once

#include <tarnzip/tarnzip.h>

#include <optional>

namespace tarnzip::history {

// A calendar day.
struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date& o) const { return year == o.year && month == o.month && day == o.day; }
};

// The clock is read when the job starts.
inline constexpr std::int64_t NOW = INT64_MIN;

// What a job is asked. Compression takes the files older than days days;
// expansion the days days from `from` ("MM/DD/YYYY" or "MM/DD/YY").
struct Job {
    int days = 0;
    int group = -1;         // 0 to 255; negative: every group
    std::string from;       // expansion only
    std::int64_t now = NOW; // seconds since 1970 (UTC), for a job run as if at another time
};

enum class Outcome { done, skipped, failed };

enum class Skip { none, extension, no_date, too_recent, live, exists };

// Why a history file stays although it may have been compressed; the file
// counts as failed.
enum class Keep {
    none,
    changed,      // written to, cut or replaced while it was compressed
    archive_more, // the compressed file there is whole and holds more data
    not_regular,  // the name is a link (or something else): never read nor deleted
    // The compressed file there stays too, unchanged:
    archive_other,   // whole, and holds data the history file does not begin with
    archive_damaged, // not a whole container, or unreadable
    archive_changed, // changed (or appeared) while it was compared or replaced
    // Compressed, and the history file stays:
    in_use, // another program holds it open
    moved,  // in use or changed, and its name was taken meanwhile: kept as kept_as
};

enum class Stop { none, days, group, folder, date_short, date_invalid, day_empty, year };

// One file a job handled, as it was reported.
struct FileResult {
    Outcome outcome = Outcome::skipped;
    Skip skip = Skip::none;
    Keep keep = Keep::none;
    std::string name;   // as the folder's search found it (UTF-8)
    std::string source; // full paths; empty when skipped before they were made
    std::string target;
    std::uint64_t source_size = 0;
    std::uint64_t data_size = 0;
    std::uint64_t target_size = 0;
    // failed: what went wrong, in the user's words, "Couldn't read file!
    // (the reason)", and the file it concerns; kept: the reason it was kept.
    std::optional<ErrorKind> error;
    std::string message;
    std::string error_path;
    long os_error = 0;
    long delete_error = 0;     // compressed, but the history file could not be deleted
    std::string kept_as;       // Keep::moved: the history file's full path now
    bool rehearsed = false;    // a dry run: nothing was written nor deleted
    bool replaces = false;     // the target there would be replaced
    bool archive_same = false; // the compressed file there holds the history file's bytes already
};

using FileFn = std::function<void(const FileResult&)>;

struct JobResult {
    bool stopped = false; // refused, stopped early or asked to stop
    Stop stop = Stop::none;
    std::string stop_detail; // the day's pattern for the day reasons, else the text concerned
    std::vector<FileResult> files;
};

// The date of a job's date text as the jobs read it: month, day and year
// with any separator at places 2 and 5 ("12/31/15", "12/31/2015"). Empty
// when the text is shorter than 7 characters; the date may still be no real
// day (31 April), which a job refuses.
TARNZIP_API std::optional<Date> job_date(const std::string& text);

// The days an expansion job takes, in order: job.days calendar days from
// job.from, which the job takes a year earlier when it is still ahead of
// job.now. Empty when job.from is no valid date.
TARNZIP_API std::vector<Date> expand_days(const Job& job);

// The job's first pass: every file as the job would handle it, rehearsed,
// touching nothing. The real job that follows on an unchanged folder does
// the same.
TARNZIP_API JobResult plan(const std::filesystem::path& folder, const Job& job, bool compress);

// Compresses every history file dated more than job.days days before now,
// then deletes it. Options: stop, dry_run (as plan), threads (files at once;
// the same files and events in the same order as one at a time). Each file
// is told to on_file as it is handled.
TARNZIP_API JobResult compress_aged(const std::filesystem::path& folder, const Job& job, const Options& options = {},
                                    const FileFn& on_file = {});

// Expands the compressed history files of job.days days from job.from into
// history files that are not there yet; the compressed files stay.
TARNZIP_API JobResult expand_range(const std::filesystem::path& folder, const Job& job, const Options& options = {},
                                   const FileFn& on_file = {});

enum class DayState { missing, plain, compressed, both };

// What a compressed file's header says against its size (status reads the
// headers, not the payloads).
enum class ArchiveFault { none, header_cut, header_zero, not_container, payload_short, payload_long, unreadable };

// Why a name found is of a form the jobs treat otherwise than the usual
// (flags of Day::plain_doubts, compressed_doubts and OddName::doubts).
enum NameDoubt : unsigned {
    doubt_name_length = 1, // not 12 characters: only a job with a group takes it, no day's search finds it
    doubt_lower_case = 2,  // the group's hex digits in lower case
    doubt_date_digits = 4, // the date is not six digits; the jobs read its leading digits
    doubt_dated_ahead = 8, // dated later than tomorrow: the jobs take it for a year earlier
};

struct Day {
    Date date;
    int weekday = 0; // 0 Monday to 6 Sunday
    DayState state = DayState::missing;
    bool today = false;
    std::uint64_t plain_size = 0;
    std::uint64_t compressed_size = 0;
    std::string plain_name; // empty without the file
    std::string compressed_name;
    bool before_first = false; // before the group's first file: not a missing day
    ArchiveFault archive_fault = ArchiveFault::none;
    std::uint64_t archive_payload_size = 0; // the header's payload size, when it was read
    unsigned plain_doubts = 0;              // NameDoubt flags of each name
    unsigned compressed_doubts = 0;
    // Neither file, from the group's first file on.
    bool missing() const { return state == DayState::missing && !before_first; }
    bool damaged() const { return archive_fault != ArchiveFault::none; }
    bool doubtful() const { return (plain_doubts | compressed_doubts) != 0; }
};

enum class OddReason { no_date, no_such_day, no_group, extension_case, same_day, tomorrow, ahead };

struct OddName {
    std::string name;
    int group = -1;
    OddReason reason = OddReason::no_date;
    std::uint64_t size = 0;
    std::optional<Date> job_date; // the day the jobs take it for, when the name holds a date they read
    unsigned doubts = 0;          // NameDoubt flags
};

struct Group {
    int group = 0;
    std::optional<Date> first_file; // the day of its oldest file the jobs date, in the range or not
    std::vector<Day> days;          // one per day of the range
    std::vector<OddName> odd;
};

struct Totals {
    unsigned missing_days = 0, plain_days = 0, compressed_days = 0, both_days = 0; // today left out
    unsigned today_files = 0;
    unsigned odd_names = 0;
    unsigned plain_files = 0, compressed_files = 0;
    std::uint64_t plain_bytes = 0, compressed_bytes = 0;
    double ratio = 0; // average compressed file against average history file; 0 without either
    std::optional<Date> oldest_plain;
    std::optional<Date> newest_archive;
    std::string newest_archive_name;
    unsigned before_first_days = 0; // days without a file before their group's first
    unsigned damaged_days = 0;      // days whose archive's header does not agree with its size
    unsigned doubtful_days = 0;     // days with a name of a form that is not the usual
    double archive_share = 0;       // the archives' size against their data; 0 without headers read
    unsigned share_archives = 0;    // the archives it is taken over
};

// What the compression job with forecast_days would take.
struct Forecast {
    int days = 0; // 0: not asked
    unsigned files = 0;
    unsigned replaced = 0;
    std::uint64_t bytes = 0;
    Date oldest, newest;
};

// Which part of a folder status and verify look at.
struct Query {
    int group = -1;        // negative: every group
    std::string from;      // first day; empty: the oldest day found
    int days = 0;          // with from: days of the range (at least 1)
    int forecast_days = 0; // more than 0: forecast the compression job with these days
    std::int64_t now = NOW;
};

struct Status {
    std::string folder;
    Date today;
    std::optional<Date> first_day, last_day; // the range; none when no day of it lies before today
    std::vector<Group> groups;               // those with a name in the folder, or only the group asked for
    std::vector<OddName> other;              // odd names without a group, when every group is shown
    Totals totals;
    Forecast forecast;
};

// What the folder holds per group and day, read in one pass without opening
// a file. ErrorKind::open_source for a folder that cannot be read,
// invalid_argument for a query that is refused.
TARNZIP_API Status status(const std::filesystem::path& folder, const Query& query = {});

struct VerifyResult {
    // holds_more: whole, and holds all of the history file's data and more
    // after it (the history file was cut or replaced); not_file: the
    // archive's name is a link (link) or a pipe or device, not opened.
    enum State { whole, damaged, stale, unreadable, holds_more, not_file };
    State state = whole;
    int group = 0;
    Date date;
    std::string archive; // names in the folder
    std::string plain;   // empty when the day has no history file
    std::uint64_t archive_size = 0;
    std::uint64_t plain_size = 0;
    CheckResult check;           // the archive's test
    std::uint64_t differ_at = 0; // stale: the first byte that differs, or the shorter size
    std::string path;            // unreadable: the file
    long os_error = 0;
    std::string os_error_text; // unreadable: the system's reason
    bool link = false;         // not_file: a symbolic link
};

// Tests every compressed history file of the query's range through to its
// end, and compares it with the day's history file where that is there too.
// Options::threads files at once (0: one per processor); Options::progress
// hears the bytes read, as files are done. Each result is told to on_file as
// soon as it and those before it are known, in the order of the list
// returned, from whichever thread finished it, one call at a time.
// Options::stop ends the verification before its next file
// (ErrorKind::stopped).
// on_progress, when given, hears the files done (in any order) of the files
// to test and the bytes read, one call at a time.
using VerifyProgressFn = std::function<void(std::size_t done, std::size_t files, std::uint64_t bytes)>;

TARNZIP_API std::vector<VerifyResult> verify(const std::filesystem::path& folder, const Query& query = {},
                                             const Options& options = {},
                                             const std::function<void(const VerifyResult&)>& on_file = {},
                                             const VerifyProgressFn& on_progress = {});

// ---- The texts the tool shows, in its words ----

// What is wrong with a damaged day's archive ("no container header"); empty
// for a day whose archive is sound.
TARNZIP_API std::string fault_text(const Day& day);

// Why a name with the NameDoubt flags doubts is doubtful, the reasons
// joined by "; ". plain: the name is a history file's (else an archive's);
// group: the name's. An empty name says it for a run of days.
TARNZIP_API std::string doubt_text(unsigned doubts, const std::string& name, bool plain, int group);

// Why a day of group is listed: its fault, its names' doubts, or
// "missing"; empty for a day in order.
TARNZIP_API std::string day_reason(const Day& day, int group);

// Why a name is odd; today: the status's.
TARNZIP_API std::string odd_text(const OddName& name, const Date& today);

// Why an archive is not whole ("differs from 0A150302.hst from byte 100
// on: ..."); empty when it is.
TARNZIP_API std::string verify_detail(const VerifyResult& result);

// The names the tool's --json gives these values, the enumerators' own
// ("both", "payload_short", "extension_case"; "" for ArchiveFault::none),
// and a verification's as the tool shows it ("holds more", "not a file").
TARNZIP_API const char* key(DayState state);
TARNZIP_API const char* key(ArchiveFault fault);
TARNZIP_API const char* key(OddReason reason);
TARNZIP_API const char* key(VerifyResult::State state);

// A date as every text and document gives it, "2026-12-30", and a group as
// its files' names begin, "0A".
TARNZIP_API std::string iso_date(const Date& date);
TARNZIP_API std::string group_name(int group);

} // namespace tarnzip::history
