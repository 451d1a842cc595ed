// tarnzip::history: the batch jobs, the folder model and its verification,
// with the model's facts turned into the library's structs in one place
// (the Convert functions below), so that a new fact is one line there.
#include "api/ApiSupport.h"

#include <tarnzip/history.h>

#include "history/HistoryFolder.h"
#include "history/HistoryJobs.h"
#include "history/HistoryNames.h"
#include "history/HistoryPlan.h"
#include "history/HistoryVerify.h"
#include "history/ParallelHistory.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/System.h"

#include <cstdio>
#include <tuple>

namespace tarnzip::history {

namespace {

// ---- The model's facts as the library's structs ----

Date Convert(const HistoryDate& date)
{
    return {date.nYear, date.nMonth, date.nDay};
}

std::string Text(const TzString& s)
{
    return TzToUtf8(s);
}

// The model hands over null for a text it does not have, and this becomes an empty string.
std::string Text(const WCHAR* psz)
{
    return psz ? TzToUtf8(TzString(psz)) : std::string();
}

// HISTORY_KEEP_MOVED, and a value outside the list, reach the return after the switch.
Keep Convert(HistoryKeepReason nKeep)
{
    switch (nKeep) {
    case HISTORY_KEEP_NONE:
        return Keep::none;
    case HISTORY_KEEP_CHANGED:
        return Keep::changed;
    case HISTORY_KEEP_ARCHIVE_MORE:
        return Keep::archive_more;
    case HISTORY_KEEP_NOT_REGULAR:
        return Keep::not_regular;
    case HISTORY_KEEP_ARCHIVE_OTHER:
        return Keep::archive_other;
    case HISTORY_KEEP_ARCHIVE_DAMAGED:
        return Keep::archive_damaged;
    case HISTORY_KEEP_ARCHIVE_CHANGED:
        return Keep::archive_changed;
    case HISTORY_KEEP_IN_USE:
        return Keep::in_use;
    case HISTORY_KEEP_MOVED:
        break;
    }
    return Keep::moved;
}

// Copies the event's texts into strings of its own, so the result stays valid after the observer
// call that delivered the event.
FileResult Convert(const HistoryFileEvent& event)
{
    FileResult file;
    file.outcome = event.nOutcome == HISTORY_DONE      ? Outcome::done
                   : event.nOutcome == HISTORY_SKIPPED ? Outcome::skipped
                                                       : Outcome::failed;
    // The number is taken over unchanged, so both enumerations must give the same number to the
    // same reason.
    file.skip = static_cast<Skip>(event.nSkip);
    file.keep = Convert(event.nKeep);
    file.kept_as = Text(event.pszKeptAs);
    file.name = Text(event.pszName);
    file.source = Text(event.pszSource);
    file.target = Text(event.pszTarget);
    file.delete_error = event.lDeleteError;
    file.rehearsed = event.bRehearsed;
    file.replaces = event.bReplaces;
    file.archive_same = event.bArchiveSame;
    // An event may come without a transcoding result. The sizes and error fields then keep the
    // defaults of FileResult.
    if (const TranscodeResult* pResult = event.pResult) {
        file.source_size = pResult->nSourceBytes;
        file.data_size = pResult->nDataBytes;
        file.target_size = pResult->nTargetBytes;
        // A failure with a keep reason is not the transcoder's, so its error fields are not filled
        // from the result. The message comes from one source only: from here without a keep
        // reason, from HistoryKeepText below with one.
        if (event.nOutcome == HISTORY_FAILED && event.nKeep == HISTORY_KEEP_NONE) {
            file.error = detail::KindOf(pResult->nFailure, pResult->lOsError);
            file.message = detail::FailureText(*pResult);
            file.error_path = Text(pResult->strPath);
            file.os_error = pResult->lOsError;
        }
    }
    if (event.nKeep != HISTORY_KEEP_NONE)
        file.message = Text(HistoryKeepText(event.nKeep));
    return file;
}

// Shifted by one: reason 0 becomes 1 and reason 2 becomes 3, which leaves 0 free of any model
// reason. The order of the two enumerations must stay the same.
Stop Convert(HistoryStopReason nReason)
{
    return static_cast<Stop>(static_cast<int>(nReason) + 1);
}

// The Convert functions below cast these enumerations by number, and the build stops here if the
// tied pair drifts apart. Each assertion ties one enumerator, so the others have to be kept in
// step by hand.
static_assert(static_cast<int>(ArchiveFault::unreadable) == HISTORY_ARCHIVE_UNREADABLE, "one fault for one fault");
static_assert(static_cast<int>(OddReason::ahead) == HISTORY_ODD_AHEAD, "one reason for one reason");
// The doubt bits are copied as one number and later tested with the library's names in doubt_text,
// so every flag needs the same bit on both sides.
static_assert(unsigned(doubt_name_length) == unsigned(HISTORY_DOUBT_LENGTH) &&
                  unsigned(doubt_lower_case) == unsigned(HISTORY_DOUBT_LOWER_CASE) &&
                  unsigned(doubt_date_digits) == unsigned(HISTORY_DOUBT_DATE_DIGITS) &&
                  unsigned(doubt_dated_ahead) == unsigned(HISTORY_DOUBT_AHEAD),
              "the same flags");

// The day's files do not carry their date, so it is looked up in the folder. nDay must be the
// index of these files within their group.
Day Convert(const HistoryDayFiles& files, const CHistoryFolder& folder, int nDay)
{
    Day day;
    day.date = Convert(folder.GetDayDate(nDay));
    day.weekday = folder.GetWeekday(nDay);
    day.state = static_cast<DayState>(files.State());
    day.today = files.bToday;
    day.plain_size = files.nPlainBytes;
    day.compressed_size = files.nCompressedBytes;
    day.plain_name = Text(files.strPlainName);
    day.compressed_name = Text(files.strCompressedName);
    day.before_first = files.bBeforeFirst;
    // The fault is read only for a damaged archive. In other cases the model's field is not
    // consulted, and the day reports none.
    day.archive_fault = files.IsDamaged() ? static_cast<ArchiveFault>(files.nArchiveFault) : ArchiveFault::none;
    day.archive_payload_size = files.nArchivePayloadBytes;
    day.plain_doubts = files.nPlainDoubts;
    day.compressed_doubts = files.nCompressedDoubts;
    return day;
}

// Filled by position, so the order here has to follow the fields of OddName. The empty braces
// leave job_date unset until the model says it has one.
OddName Convert(const HistoryOddName& odd)
{
    OddName name {Text(odd.strName), odd.nGroup, static_cast<OddReason>(odd.nReason), odd.nBytes, {}, odd.nDoubts};
    if (odd.bJobDate)
        name.job_date = Convert(odd.jobDate);
    return name;
}

// The day counts come from one array indexed by the day's state. The two dates are set only if the
// model found such a file, so a caller must test them first.
Totals Convert(const HistoryFolderTotals& t)
{
    Totals totals;
    totals.missing_days = t.nDays[HISTORY_DAY_MISSING];
    totals.plain_days = t.nDays[HISTORY_DAY_PLAIN];
    totals.compressed_days = t.nDays[HISTORY_DAY_COMPRESSED];
    totals.both_days = t.nDays[HISTORY_DAY_BOTH];
    totals.today_files = t.nToday;
    totals.odd_names = t.nOddNames;
    totals.plain_files = t.nPlainFiles;
    totals.compressed_files = t.nCompressedFiles;
    totals.plain_bytes = t.nPlainBytes;
    totals.compressed_bytes = t.nCompressedBytes;
    totals.ratio = t.dRatio;
    if (t.bOldestPlain)
        totals.oldest_plain = Convert(t.oldestPlain);
    if (t.bNewestArchive)
        totals.newest_archive = Convert(t.newestArchive);
    totals.newest_archive_name = Text(t.strNewestArchive);
    totals.before_first_days = t.nBeforeFirst;
    totals.damaged_days = t.nDamaged;
    totals.doubtful_days = t.nDoubtful;
    totals.archive_share = t.dArchiveShare;
    totals.share_archives = t.nShareArchives;
    return totals;
}

// Filled by position: a field added or moved in Forecast has to be matched here, since
// neighbouring numbers could be exchanged unnoticed.
Forecast Convert(const HistoryJobForecast& f)
{
    return {f.nDays, f.nFiles, f.nReplaced, f.nBytes, Convert(f.oldest), Convert(f.newest)};
}

// Copies the whole model into plain structs, so the Status can be used after the folder object is
// gone.
Status Convert(const CHistoryFolder& folder)
{
    Status status;
    status.folder = Text(folder.GetFolder());
    status.today = Convert(folder.GetToday());
    // Without days there is no first or last one, and the last index would be -1. Both dates then
    // stay at their defaults.
    if (folder.GetDayCount() > 0) {
        status.first_day = Convert(folder.GetDayDate(0));
        status.last_day = Convert(folder.GetDayDate(folder.GetDayCount() - 1));
    }
    for (const HistoryGroupDays& days : folder.GetGroups()) {
        Group group;
        group.group = days.nGroup;
        if (days.bFirstDay)
            group.first_file = Convert(days.firstDay);
        // The position in this list is also the day's index in the folder, so entries may not be
        // skipped or reordered before the conversion.
        for (size_t i = 0; i < days.days.size(); ++i)
            group.days.push_back(Convert(days.days[i], folder, (int)i));
        for (const HistoryOddName& odd : days.odd)
            group.odd.push_back(Convert(odd));
        status.groups.push_back(std::move(group));
    }
    for (const HistoryOddName& odd : folder.GetOtherNames())
        status.other.push_back(Convert(odd));
    status.totals = Convert(folder.GetTotals());
    status.forecast = Convert(folder.GetForecast());
    return status;
}

// The first test ties the last state to its outcome, the second ties the number of outcomes. An
// outcome added to the model alone therefore stops the build instead of being cast to a state that
// does not exist.
static_assert(static_cast<int>(VerifyResult::not_file) == HISTORY_VERIFY_NOT_FILE &&
                  HISTORY_VERIFY_OUTCOMES == VerifyResult::not_file + 1,
              "one state for one outcome");

VerifyResult Convert(const HistoryVerifyItem& item)
{
    VerifyResult result;
    result.state = static_cast<VerifyResult::State>(item.nOutcome);
    result.group = item.nGroup;
    result.date = Convert(item.date);
    result.archive = Text(item.strArchive);
    result.plain = Text(item.strPlain);
    result.archive_size = item.nArchiveBytes;
    result.plain_size = item.nPlainBytes;
    result.check = detail::CheckResultOf(item.check);
    result.differ_at = item.nDifferAt;
    result.path = Text(item.strPath);
    result.os_error = item.lOsError;
    // The text is made only for a real error, so os_error_text stays empty when os_error is 0.
    if (item.lOsError)
        result.os_error_text = TzOsErrorText(item.lOsError);
    // Tells a link from the other things that are no regular files. verify_detail words the two
    // differently.
    result.link = item.nOutcome == HISTORY_VERIFY_NOT_FILE && item.nKind == TZ_FILE_LINK;
    return result;
}

// ---- The jobs ----

// The job's stop; its transcodings replace as the job's own rules decide.
class CJobControl : public CTranscodeControl {
public:
    explicit CJobControl(const Options& options) : m_options(options) {}
    bool IsStopRequested() const override { return m_options.stop.stop_requested(); }
    // The bytes of a single file are not passed on for jobs. Their caller hears of each file
    // through the observer instead.
    void OnProgress(std::uint64_t, std::uint64_t) override {}

private:
    const Options& m_options;
};

// Turns the job's events into the JobResult as they arrive and tells the caller of each file. It
// keeps references, so the result and the function must outlive the job.
class CCollector : public CHistoryObserver {
public:
    CCollector(JobResult& result, const FileFn& onFile) : m_result(result), m_onFile(onFile) {}
    void OnFile(const HistoryFileEvent& event) override
    {
        // Stored first, then told from the list. The reference given to the caller's function is
        // good for that call only, because a later push_back may move the elements.
        m_result.files.push_back(Convert(event));
        if (m_onFile)
            m_onFile(m_result.files.back());
    }
    // Records why the job ended by itself. RunJob relies on the reason set here to tell this from
    // a stop the caller asked for.
    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        m_result.stopped = true;
        m_result.stop = Convert(nReason);
        m_result.stop_detail = Text(pszDetail);
    }

private:
    JobResult& m_result;
    const FileFn& m_onFile;
};

// A job record over the folder, in the buffers the jobs expect.
struct CRecord {
    // Fills the record with pointers into this object's own buffer and string. A copied or moved
    // CRecord would still point into the old one, so it has to stay where it was made until the
    // job is over.
    CRecord(const std::filesystem::path& folder, const Job& job)
    {
        const TzString strFolder = detail::WidePath(folder);
        // Leaves room for the closing null and at least one more character. The test comes before
        // the copy, which has no limit of its own.
        if (strFolder.size() + 2 > HISTORY_PATH_CHARS)
            detail::Throw(ErrorKind::invalid_argument, "The folder's name is too long: " + Text(strFolder));
        std::copy(strFolder.begin(), strFolder.end(), szPath);
        szPath[strFolder.size()] = 0;
        // Kept as a member because the record stores only the pointer to its characters.
        strDate = TzFromUtf8(job.from);
        record.pszPath = szPath;
        record.nPathChars = HISTORY_PATH_CHARS;
        record.pszStartDate = strDate.c_str();
        record.nGroup = job.group;
        record.nDays = job.days;
    }
    WCHAR szPath[HISTORY_PATH_CHARS] = {};
    TzString strDate;
    HistoryJobRecord record;
};

// The one path behind plan, compress_aged and expand_range. It builds the record, attaches the
// stop and the collector, then either plans or works, and returns what the collector gathered.
JobResult RunJob(const std::filesystem::path& folder, const Job& job, const Options& options, const FileFn& onFile,
                 bool bCompress)
{
    CRecord record(folder, job);
    CJobControl control(options);
    record.record.pControl = &control;
    JobResult result;
    CCollector collector(result, onFile);
    HistoryJobResult nResult;
    // A rehearsal makes the plan and reports it through the same collector, so its result has the
    // same form as that of a real run.
    if (options.dry_run) {
        const HistoryJobPlan plan = bCompress ? PlanAgedHistory(record.record, job.now)
                                              : PlanHistoryRange(record.record, job.now);
        ReportHistoryPlan(plan, &collector);
        nResult = plan.nResult;
    } else {
        // 0 threads stands for one per processor.
        const UINT nJobs = options.threads == 0 ? TzProcessorCount() : options.threads;
        nResult = bCompress ? CompressAgedHistoryParallel(record.record, &collector, nJobs, job.now)
                            : DecompressHistoryRangeParallel(record.record, &collector, nJobs, job.now);
    }
    if (nResult == HISTORY_JOB_STOPPED) {
        result.stopped = true;
        // A stop asked for by the caller becomes an exception, and the list gathered so far goes
        // with it. If the job reported a reason of its own, the result is returned with that
        // reason, even when the caller asked to stop as well.
        if (options.stop.stop_requested() && result.stop == Stop::none)
            detail::ThrowStopped();
    }
    return result;
}

} // namespace

// Text that gives no date is an ordinary answer here, not an error: the result is empty.
std::optional<Date> job_date(const std::string& text)
{
    HistoryDate date;
    if (!DateFromText(TzFromUtf8(text).c_str(), &date))
        return std::nullopt;
    return Convert(date);
}

// Lists the calendar days a job covers, one entry per day from its start date. A start date that
// cannot be read, or fewer than 1 day, gives an empty list.
std::vector<Date> expand_days(const Job& job)
{
    std::vector<Date> days;
    HistoryDate date;
    int64_t t;
    // NOW is a marker, not a time, so it is replaced by the clock before it is used in the date
    // calculation.
    const int64_t nNow = job.now == NOW ? TzCurrentTime() : job.now;
    if (!DateFromText(TzFromUtf8(job.from).c_str(), &date) || !LocalMidnight(date, nNow, &t))
        return days;
    // The step is left to NextHistoryDay, as a local day can last 23 or 25 hours where the clocks
    // change and adding 24 hours could miss a date. A time that cannot be converted ends the list
    // early.
    for (int i = 0; i < job.days; ++i, t = NextHistoryDay(t)) {
        TzDateTime local;
        if (!TzLocalTime(t, &local))
            break;
        days.push_back({local.nYear, local.nMonth, local.nDay});
    }
    return days;
}

// Builds its own options with only dry_run set and passes no file function, so the caller gets the
// planned files from the result alone.
JobResult plan(const std::filesystem::path& folder, const Job& job, bool compress)
{
    Options options;
    options.dry_run = true;
    return RunJob(folder, job, options, {}, compress);
}

JobResult compress_aged(const std::filesystem::path& folder, const Job& job, const Options& options,
                        const FileFn& on_file)
{
    return RunJob(folder, job, options, on_file, true);
}

JobResult expand_range(const std::filesystem::path& folder, const Job& job, const Options& options,
                       const FileFn& on_file)
{
    return RunJob(folder, job, options, on_file, false);
}

Status status(const std::filesystem::path& folder, const Query& query)
{
    const TzString strFolder = detail::WidePath(folder);
    // Needs a name of its own because the options below store a pointer into it, which must hold
    // during the scan.
    const TzString strFrom = TzFromUtf8(query.from);
    HistoryFolderOptions options;
    options.nGroup = query.group;
    // An empty date is passed as null, so that it counts as not given rather than as a text
    // without a valid date.
    options.pszFrom = query.from.empty() ? nullptr : strFrom.c_str();
    options.nRangeDays = query.days;
    options.nJobDays = query.forecast_days;
    options.nNow = query.now;
    CHistoryFolder model;
    // Every case but success throws, so the model is converted only after a complete scan.
    switch (model.Scan(strFolder.c_str(), options)) {
    case HISTORY_SCAN_OK:
        break;
    case HISTORY_SCAN_FOLDER:
        throw Error(ErrorKind::open_source, "Couldn't read the folder " + Text(strFolder), Text(strFolder),
                    TzLastOsError());
    case HISTORY_SCAN_GROUP:
        detail::Throw(ErrorKind::invalid_argument, "The group must be 0 to 255, not " + std::to_string(query.group));
    case HISTORY_SCAN_DATE:
        detail::Throw(ErrorKind::invalid_argument, "No valid date in '" + query.from + "'");
    case HISTORY_SCAN_DAYS:
        detail::Throw(ErrorKind::invalid_argument, "The number of days must be at least 1");
    }
    return Convert(model);
}

// Scans the folder, plans one item per archive and runs the checks, while the callbacks below
// report to the caller. The results are in the order of the plan, whatever order the work finishes
// in.
std::vector<VerifyResult> verify(const std::filesystem::path& folder, const Query& query, const Options& options,
                                 const std::function<void(const VerifyResult&)>& on_file,
                                 const VerifyProgressFn& on_progress)
{
    const TzString strFolder = detail::WidePath(folder);
    const TzString strFrom = TzFromUtf8(query.from);
    HistoryFolderOptions folderOptions;
    folderOptions.nGroup = query.group;
    folderOptions.pszFrom = query.from.empty() ? nullptr : strFrom.c_str();
    folderOptions.nRangeDays = query.days;
    folderOptions.nNow = query.now;
    CHistoryFolder model;
    if (model.Scan(strFolder.c_str(), folderOptions) != HISTORY_SCAN_OK)
        status(folder, query); // throws the same error
    // The folder too: archive names that are links or pipes, which the scan
    // leaves out, are told as not files.
    std::vector<HistoryVerifyItem> items = PlanHistoryVerify(model, strFolder.c_str());
    HistoryVerifyOptions verifyOptions;
    // Passed on as it is: 0 is not turned into a processor count here, as RunJob does.
    verifyOptions.nJobs = options.threads;
    // Called one at a time, with the files and bytes of every file done so far.
    struct Progress {
        const Options* pOptions;
        const VerifyProgressFn* pOnProgress;
    } progress {&options, &on_progress};
    // Installed if either listener exists, so the function has to test each of them before calling
    // it.
    if (options.progress || on_progress) {
        // A lambda without captures converts to a plain function pointer. What it needs therefore
        // comes through the context pointer, as in the two callbacks below.
        verifyOptions.pfnProgress = [](size_t nDone, size_t nFiles, uint64_t nBytes, void* pContext) {
            const Progress& p = *static_cast<const Progress*>(pContext);
            // The general progress function gets 0 as its total, because only the number of files
            // is known here, not the number of bytes to come.
            if (p.pOptions->progress)
                p.pOptions->progress(nBytes, 0);
            if (*p.pOnProgress)
                (*p.pOnProgress)(nDone, nFiles, nBytes);
        };
        verifyOptions.pProgressContext = &progress;
    }
    // Each result is told as soon as it and every one before it are done,
    // so that on_file hears them in the plan's order while the work goes on.
    struct Telling {
        // done marks the items finished in any order, and results holds those already told. Its
        // size is therefore also the index of the next item to tell.
        const std::vector<HistoryVerifyItem>* pItems;
        const std::function<void(const VerifyResult&)>* pOnFile;
        std::vector<VerifyResult> results;
        std::vector<bool> done;
    } telling {&items, &on_file, {}, std::vector<bool>(items.size())};
    // If item 2 of three finishes first, nothing is told. When item 0 finishes it is told alone,
    // and when item 1 finishes both 1 and 2 are. Nothing here is locked, so the calls must not
    // overlap.
    verifyOptions.pfnItemDone = [](size_t nItem, void* pContext) {
        Telling& t = *static_cast<Telling*>(pContext);
        t.done[nItem] = true;
        // The size test comes first and keeps the index inside done once the last item has been
        // told.
        while (t.results.size() < t.done.size() && t.done[t.results.size()]) {
            t.results.push_back(Convert((*t.pItems)[t.results.size()]));
            if (*t.pOnFile)
                (*t.pOnFile)(t.results.back());
        }
    };
    verifyOptions.pItemContext = &telling;
    verifyOptions.pfnStop = [](void* pContext) { return static_cast<const Options*>(pContext)->stop.stop_requested(); };
    // The context pointer is not const, hence the cast. The function above turns it back to const
    // and only reads the stop.
    verifyOptions.pStopContext = const_cast<Options*>(&options);
    // The contexts are local objects, so no callback may come after this returns.
    RunHistoryVerify(strFolder.c_str(), items, verifyOptions);
    // Only results already told in order are counted: with items 0, 1 and 4 of five finished, the
    // text says "Stopped after 2 of 5 archives". The exception replaces the results, so a caller
    // who wants them after a stop has to collect them in on_file.
    if (telling.results.size() < items.size())
        detail::Throw(ErrorKind::stopped, "Stopped after " + std::to_string(telling.results.size()) + " of " +
                                              std::to_string(items.size()) + " archives");
    std::vector<VerifyResult> results = std::move(telling.results);
    return results;
}

namespace {


// Compares year first, then month, then day, so 2024-01-01 is after 2023-12-31. Equal dates are
// not after each other.
bool After(const Date& a, const Date& b)
{
    return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
}

} // namespace

// Pads with zeros, so year 2024, month 3, day 7 gives "2024-03-07" and such texts sort by date.
std::string iso_date(const Date& date)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", date.year, date.month, date.day);
    return sz;
}

// Two upper-case hex digits: 10 gives "0A" and 255 gives "FF". The cast is there because %X takes
// an unsigned number.
std::string group_name(int group)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02X", (unsigned)group);
    return sz;
}

// The state can come from a cast number, so a value outside the list still gets a word after the
// switch. The texts are literals, and the pointer stays valid.
const char* key(VerifyResult::State state)
{
    switch (state) {
    case VerifyResult::whole:
        return "whole";
    case VerifyResult::damaged:
        return "damaged";
    case VerifyResult::stale:
        return "stale";
    case VerifyResult::unreadable:
        return "unreadable";
    case VerifyResult::holds_more:
        return "holds more";
    case VerifyResult::not_file:
        return "not a file";
    }
    return "unreadable";
}

const char* key(DayState state)
{
    switch (state) {
    case DayState::missing:
        return "missing";
    case DayState::plain:
        return "plain";
    case DayState::compressed:
        return "compressed";
    case DayState::both:
        return "both";
    }
    return "missing";
}

// No fault gives an empty word, not null, so the result can be used as a string without a test.
const char* key(ArchiveFault fault)
{
    switch (fault) {
    case ArchiveFault::none:
        return "";
    case ArchiveFault::header_cut:
        return "header_cut";
    case ArchiveFault::header_zero:
        return "header_zero";
    case ArchiveFault::not_container:
        return "not_container";
    case ArchiveFault::payload_short:
        return "payload_short";
    case ArchiveFault::payload_long:
        return "payload_long";
    case ArchiveFault::unreadable:
        return "unreadable";
    }
    return "";
}

const char* key(OddReason reason)
{
    switch (reason) {
    case OddReason::no_date:
        return "no_date";
    case OddReason::no_such_day:
        return "no_such_day";
    case OddReason::no_group:
        return "no_group";
    case OddReason::extension_case:
        return "extension_case";
    case OddReason::same_day:
        return "same_day";
    case OddReason::tomorrow:
        return "tomorrow";
    case OddReason::ahead:
        return "ahead";
    }
    return "";
}

// Puts the day's archive fault into words, and gives an empty text when there is none, which
// day_reason takes as nothing to say.
std::string fault_text(const Day& day)
{
    switch (day.archive_fault) {
    case ArchiveFault::none:
        break;
    case ArchiveFault::header_cut:
        return "the file ends inside its 16-byte header";
    case ArchiveFault::header_zero:
        return "the header's sizes are 0: its writer never finished it";
    case ArchiveFault::not_container:
        return "no container header";
    case ArchiveFault::payload_short:
    // One wording serves both directions, since the two numbers show which is larger. A 1016-byte
    // file with a 16-byte header that declares 1200 is told as "the header names 1200 payload
    // bytes, the file holds 1000".
    case ArchiveFault::payload_long:
        return "the header names " + std::to_string(day.archive_payload_size) + " payload bytes, the file holds " +
               std::to_string(day.compressed_size - COMPRESS_HEADER_SIZE);
    case ArchiveFault::unreadable:
        return "the file cannot be read";
    }
    return "";
}

// The flags are independent bits, so one name can have several doubts. Each adds a part in a fixed
// order, and no flags give an empty text.
std::string doubt_text(unsigned doubts, const std::string& name, bool plain, int group)
{
    std::vector<std::string> parts;
    if (doubts & doubt_name_length)
        parts.push_back(plain ? "not 12 characters: a job with --group " + group_name(group) +
                                    " takes it, one for every group may pass it by"
                              : "not 12 characters: no day's search of the expansion job finds it");
    if (doubts & doubt_lower_case)
        parts.push_back("the group in lower case");
    if (doubts & doubt_date_digits)
        parts.push_back("the date is not six digits (the jobs read its leading digits)");
    // Without a name the text speaks of several files at once. With one, the date is read from the
    // name again, so it should be a name the model has flagged as dated ahead.
    if (doubts & doubt_dated_ahead)
        parts.push_back(name.empty() ? "dated ahead of today: the jobs take each for a year earlier"
                                     : "dated " + iso_date(Convert(DateFromHistoryName(TzFromUtf8(name).c_str()))) +
                                           ", ahead of today: the jobs take it for a year earlier");
    std::string text;
    // The separator goes before each part but the first, so two parts read "a; b".
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

// Joins the archive's fault, the archive name's doubts and the plain name's doubts, in that order,
// with "; " between those present.
std::string day_reason(const Day& day, int group)
{
    std::string text = fault_text(day);
    if (day.compressed_doubts)
        text += (text.empty() ? "" : "; ") + doubt_text(day.compressed_doubts, day.compressed_name, false, group);
    if (day.plain_doubts)
        text += (text.empty() ? "" : "; ") + doubt_text(day.plain_doubts, day.plain_name, true, group);
    // A missing day gets this word only if nothing more exact was found. A day with sound files
    // gives an empty text.
    if (text.empty() && day.missing())
        text = "missing";
    return text;
}

std::string odd_text(const OddName& name, const Date& today)
{
    // The date the jobs would take the name for. It stays empty if the model gave none, and the
    // texts below then have nothing in its place.
    const std::string jobDate = name.job_date ? iso_date(*name.job_date) : "";
    switch (name.reason) {
    case OddReason::no_date:
        return "no valid date in the name";
    case OddReason::no_such_day:
        return "a day past the end of its month; the compression job takes it for " + jobDate;
    case OddReason::no_group:
        return "no group in the name (two hex digits)";
    case OddReason::extension_case: {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "T" and "t" both count
        // as the end of ".hst". Any other ending is told as ".hsz". The test for an empty name
        // must come first, as back() needs a character.
        const bool bPlain = !name.name.empty() && (name.name.back() | 0x20) == 't';
        return std::string("the extension is not exactly ") + (bPlain ? "\".hst\"" : "\".hsz\"") +
               ": the jobs leave it alone";
    }
    case OddReason::same_day:
        return "a second name for the same group and day";
    case OddReason::tomorrow:
        return "dated tomorrow: the host may be writing it, and the jobs leave it alone";
    case OddReason::ahead:
        // Seen from today, 2024-05-10: a job date of 2024-05-12 is still ahead, while 2023-06-01
        // lies in the past and is told as outside the range shown.
        return name.job_date && After(*name.job_date, today)
                   ? "dated ahead: the jobs take it for " + jobDate + ", still ahead, and leave it until then"
                   : "dated ahead: the jobs take it for " + jobDate + ", outside the range shown";
    }
    return "";
}

// Explains a state with the numbers gathered by the check, and gives an empty text for a whole
// archive.
std::string verify_detail(const VerifyResult& result)
{
    switch (result.state) {
    case VerifyResult::whole:
        return "";
    case VerifyResult::damaged:
        return result.check.reason;
    case VerifyResult::holds_more:
        // The archive has more data than the plain file, whose bytes match the beginning of it, so
        // both lengths are named.
        return "holds " + std::to_string(result.check.data_read) + " bytes of data, " + result.plain +
               " only its first " + std::to_string(result.plain_size) + ": the history file was cut or replaced";
    case VerifyResult::not_file:
        return result.link ? "a link, not followed" : "not a regular file (a pipe or device); not opened";
    case VerifyResult::stale:
        // Different lengths already explain a stale archive, so they are told first. Only with
        // equal lengths is the position of the first difference given.
        if (result.check.data_read != result.plain_size)
            return "holds " + std::to_string(result.check.data_read) + " bytes of data, " + result.plain + " " +
                   std::to_string(result.plain_size) + ": made before the history file last changed";
        return "differs from " + result.plain + " from byte " + std::to_string(result.differ_at) +
               " on: made before the history file last changed";
    case VerifyResult::unreadable:
        // The archive's own test says why it could not be read.
        if (result.check.verdict == Verdict::unreadable || result.check.verdict == Verdict::no_memory)
            return result.path + ": " + result.check.reason;
        // The archive's own test did not fail for lack of access or memory, so the system's error
        // recorded for result.path is told instead.
        return result.path + ": " + result.os_error_text;
    }
    return "";
}

} // namespace tarnzip::history
