// tarnzip::history for Python: the query and the job from dicts, the
// results as dicts and lists of plain values (tarnzip/history.py makes
// them objects).
#include "ModuleSupport.h"

#include <tarnzip/history.h>

namespace th = tarnzip::history;

namespace {

// Year 0 stands for "no date" and becomes None. A date such as 5 March 2024 becomes (2024, 3, 5).
py::object DateValue(const th::Date& date)
{
    if (date.year == 0)
        return py::none();
    return py::make_tuple(date.year, date.month, date.day);
}

// Two kinds of absence end as None here: an empty optional, and a date that is present but has
// year 0.
py::object DateValue(const std::optional<th::Date>& date)
{
    return date ? DateValue(*date) : py::none();
}

py::object FaultName(th::ArchiveFault fault)
{
    // Both arms are wrapped in py::object because the conditional operator needs one common type,
    // and py::none and py::str do not share one by themselves.
    return fault == th::ArchiveFault::none ? py::object(py::none()) : py::object(py::str(th::key(fault)));
}

const char* OutcomeName(th::Outcome outcome)
{
    switch (outcome) {
    case th::Outcome::done:
        return "done";
    case th::Outcome::skipped:
        return "skipped";
    case th::Outcome::failed:
        return "failed";
    }
    // A value outside the enumerators counts as failed, so that it cannot pass for a finished
    // file.
    return "failed";
}

// Skip::none becomes None rather than a string, so Python can test the value directly. KeepName
// and StopName follow the same rule.
py::object SkipName(th::Skip skip)
{
    switch (skip) {
    case th::Skip::none:
        return py::none();
    case th::Skip::extension:
        return py::str("extension");
    case th::Skip::no_date:
        return py::str("no_date");
    case th::Skip::too_recent:
        return py::str("too_recent");
    case th::Skip::live:
        return py::str("live");
    case th::Skip::exists:
        return py::str("exists");
    }
    return py::none();
}

py::object KeepName(th::Keep keep)
{
    switch (keep) {
    case th::Keep::none:
        return py::none();
    case th::Keep::changed:
        return py::str("changed");
    case th::Keep::archive_more:
        return py::str("archive_more");
    case th::Keep::not_regular:
        return py::str("not_regular");
    case th::Keep::archive_other:
        return py::str("archive_other");
    case th::Keep::archive_damaged:
        return py::str("archive_damaged");
    case th::Keep::archive_changed:
        return py::str("archive_changed");
    case th::Keep::in_use:
        return py::str("in_use");
    case th::Keep::moved:
        return py::str("moved");
    }
    return py::none();
}

// Gives the reason only. JobDict passes the flag result.stopped beside it under its own key, so a
// None here does not by itself say that the job ran to its end.
py::object StopName(th::Stop stop)
{
    switch (stop) {
    case th::Stop::none:
        return py::none();
    case th::Stop::days:
        return py::str("days");
    case th::Stop::group:
        return py::str("group");
    case th::Stop::folder:
        return py::str("folder");
    case th::Stop::date_short:
        return py::str("date_short");
    case th::Stop::date_invalid:
        return py::str("date_invalid");
    case th::Stop::day_empty:
        return py::str("day_empty");
    case th::Stop::year:
        return py::str("year");
    }
    return py::none();
}

std::int64_t NowOf(const py::dict& values)
{
    // None selects th::NOW. A number is passed on as the moment to reckon from, which makes
    // results repeatable. The key itself must be present, as a missing one raises KeyError.
    return values["now"].is_none() ? th::NOW : values["now"].cast<std::int64_t>();
}

// Copies the dict into plain C++ values while the GIL is held, so the library can work on the
// query after it is released. A missing key raises KeyError instead of falling back to a default.
th::Query QueryOf(const py::dict& values)
{
    th::Query query;
    query.group = values["group"].cast<int>();
    query.from = values["from"].cast<std::string>();
    query.days = values["days"].cast<int>();
    query.forecast_days = values["forecast_days"].cast<int>();
    query.now = NowOf(values);
    return query;
}

// Reads like QueryOf but has no forecast_days, so a dict made for a job does not serve as a query.
th::Job JobOf(const py::dict& values)
{
    th::Job job;
    job.days = values["days"].cast<int>();
    job.group = values["group"].cast<int>();
    job.from = values["from"].cast<std::string>();
    job.now = NowOf(values);
    return job;
}

// The reason goes out as its th::key text. OddText finds the enumerator again from that same text,
// so the two must keep using the same function.
py::dict OddDict(const th::OddName& name)
{
    py::dict values;
    values["name"] = NameText(name.name);
    values["group"] = name.group;
    values["reason"] = th::key(name.reason);
    values["size"] = name.size;
    values["job_date"] = DateValue(name.job_date);
    values["doubts"] = name.doubts;
    return values;
}

// An odd name's text for the day given as (year, month, day); values as
// OddDict gives them, the name as bytes.
py::str OddText(const py::bytes& name, const std::string& reason, const py::object& jobDate, const py::tuple& today)
{
    th::OddName odd;
    odd.name = name;
    // Looks the reason up by comparing its text with the key of each enumerator. This relies on
    // the enumerators running from 0 without gaps and on ahead being the last: one added after it
    // would not be found until the bound is moved.
    for (int n = 0; n <= (int)th::OddReason::ahead; ++n)
        if (reason == th::key((th::OddReason)n))
            odd.reason = (th::OddReason)n;
    // None leaves job_date as OddName initialises it, the reverse of DateValue, which gives None
    // when there is no date.
    if (!jobDate.is_none()) {
        const py::tuple date = jobDate.cast<py::tuple>();
        odd.job_date = th::Date {date[0].cast<int>(), date[1].cast<int>(), date[2].cast<int>()};
    }
    // The sentence is for display, so undecodable bytes of the name appear in it as backslash
    // escapes. OddDict's "name" keeps them recoverable instead.
    return MessageText(th::odd_text(odd, {today[0].cast<int>(), today[1].cast<int>(), today[2].cast<int>()}));
}

// Builds the nested result from the inside out: the days and odd names of a group, then the group,
// then the totals and the forecast. It uses Python objects throughout, so it must run with the GIL
// held.
py::dict StatusDict(const th::Status& status)
{
    py::dict values;
    values["folder"] = NameText(status.folder);
    values["today"] = DateValue(status.today);
    py::list groups, other;
    for (const th::Group& group : status.groups) {
        // Fresh lists for each group. The group's dict keeps a reference to them, so lists shared
        // between groups would collect the days of all groups.
        py::list days, odd;
        for (const th::Day& day : group.days) {
            // Made anew for each day, because append stores a reference and not a copy. With one
            // dict reused, two days would show up as the same last day twice.
            py::dict entry;
            entry["date"] = DateValue(day.date);
            entry["state"] = th::key(day.state);
            entry["today"] = day.today;
            entry["plain_size"] = day.plain_size;
            entry["compressed_size"] = day.compressed_size;
            entry["plain_name"] = NameText(day.plain_name);
            entry["compressed_name"] = NameText(day.compressed_name);
            entry["before_first"] = day.before_first;
            entry["archive_fault"] = FaultName(day.archive_fault);
            entry["archive_payload_size"] = day.archive_payload_size;
            entry["plain_doubts"] = day.plain_doubts;
            entry["compressed_doubts"] = day.compressed_doubts;
            // The reason is worked out here, as text, and the group number is passed beside the
            // day for it.
            entry["reason"] = MessageText(th::day_reason(day, group.group));
            days.append(entry);
        }
        for (const th::OddName& name : group.odd)
            odd.append(OddDict(name));
        py::dict entry;
        entry["group"] = group.group;
        entry["days"] = days;
        entry["odd"] = odd;
        groups.append(entry);
    }
    // Names listed for the folder as a whole, not under one group. They have the same keys as a
    // group's odd names.
    for (const th::OddName& name : status.other)
        other.append(OddDict(name));
    values["first_day"] = DateValue(status.first_day);
    values["last_day"] = DateValue(status.last_day);
    values["groups"] = groups;
    values["other"] = other;

    const th::Totals& totals = status.totals;
    py::dict sums;
    sums["compressed_days"] = totals.compressed_days;
    sums["plain_days"] = totals.plain_days;
    sums["both_days"] = totals.both_days;
    sums["missing_days"] = totals.missing_days;
    sums["today_files"] = totals.today_files;
    sums["odd_names"] = totals.odd_names;
    sums["plain_files"] = totals.plain_files;
    sums["compressed_files"] = totals.compressed_files;
    sums["plain_bytes"] = totals.plain_bytes;
    sums["compressed_bytes"] = totals.compressed_bytes;
    sums["ratio"] = totals.ratio;
    // May be None, as may the other dates of the totals and the forecast, when the library has no
    // day to give.
    sums["oldest_plain"] = DateValue(totals.oldest_plain);
    sums["newest_archive"] = DateValue(totals.newest_archive);
    sums["newest_archive_name"] = NameText(totals.newest_archive_name);
    sums["before_first_days"] = totals.before_first_days;
    sums["damaged_days"] = totals.damaged_days;
    sums["doubtful_days"] = totals.doubtful_days;
    sums["archive_share"] = totals.archive_share;
    sums["share_archives"] = totals.share_archives;
    values["totals"] = sums;

    const th::Forecast& forecast = status.forecast;
    py::dict job;
    job["days"] = forecast.days;
    job["files"] = forecast.files;
    job["replaced"] = forecast.replaced;
    job["bytes"] = forecast.bytes;
    job["oldest"] = DateValue(forecast.oldest);
    job["newest"] = DateValue(forecast.newest);
    values["forecast"] = job;
    return values;
}

// Used both for the items of the returned list and for the argument of on_file, so a callback sees
// the same keys as the final result.
py::dict VerifyDict(const th::VerifyResult& result)
{
    py::dict values;
    values["state"] = th::key(result.state);
    values["group"] = result.group;
    values["date"] = DateValue(result.date);
    values["archive"] = NameText(result.archive);
    values["plain"] = NameText(result.plain);
    values["archive_size"] = result.archive_size;
    values["plain_size"] = result.plain_size;
    values["check"] = CheckDict(result.check);
    values["differ_at"] = result.differ_at;
    values["path"] = NameText(result.path);
    values["os_error"] = result.os_error;
    // System error text need not be UTF-8, so it is decoded as a message. The paths above go
    // through NameText, because the caller may want to open them.
    values["os_error_text"] = MessageText(result.os_error_text);
    values["link"] = result.link;
    values["detail"] = NameText(th::verify_detail(result));
    return values;
}

// Names and paths are decoded so that their bytes can be recovered, and only the message is made
// printable. Outcome is a string in each case, while skip and keep are None when they do not
// apply.
py::dict FileDict(const th::FileResult& file)
{
    py::dict values;
    values["outcome"] = OutcomeName(file.outcome);
    values["skip"] = SkipName(file.skip);
    values["keep"] = KeepName(file.keep);
    values["name"] = NameText(file.name);
    values["source"] = NameText(file.source);
    values["target"] = NameText(file.target);
    values["source_size"] = file.source_size;
    values["data_size"] = file.data_size;
    values["target_size"] = file.target_size;
    values["message"] = MessageText(file.message);
    values["error_path"] = NameText(file.error_path);
    values["os_error"] = file.os_error;
    values["delete_error"] = file.delete_error;
    values["kept_as"] = NameText(file.kept_as);
    values["rehearsed"] = file.rehearsed;
    values["replaces"] = file.replaces;
    values["archive_same"] = file.archive_same;
    return values;
}

py::dict JobDict(const th::JobResult& result)
{
    py::dict values;
    py::list files;
    // The files keep the order in which the library lists them.
    for (const th::FileResult& file : result.files)
        files.append(FileDict(file));
    values["files"] = files;
    values["stopped"] = result.stopped;
    values["stop"] = StopName(result.stop);
    values["stop_detail"] = MessageText(result.stop_detail);
    return values;
}

py::dict Status(const py::bytes& folder, const py::dict& query)
{
    const std::filesystem::path path = PathFromBytes(folder);
    const th::Query asked = QueryOf(query);
    th::Status status;
    {
        // Folder and query are plain C++ values by now, so the scan needs no Python object and
        // other threads can run meanwhile. The dicts are built after the block, with the GIL held
        // again.
        py::gil_scoped_release unlocked;
        status = th::status(path, asked);
    }
    return StatusDict(status);
}

py::list Verify(const py::bytes& folder, const py::dict& query, const py::dict& options, const py::object& onFile)
{
    const std::filesystem::path path = PathFromBytes(folder);
    const th::Query asked = QueryOf(query);
    CPythonCall call(options);
    std::function<void(const th::VerifyResult&)> told;
    // With None, told stays an empty function and nothing is posted. Otherwise the result is
    // copied into the posted closure, so it does not depend on the library's object after this
    // callback returns. onFile is captured by reference, so making the closure touches no Python
    // reference count; it stays valid because the caller's argument outlives Run.
    if (!onFile.is_none())
        told = [&](const th::VerifyResult& result) { call.Post([&onFile, result] { onFile(VerifyDict(result)); }); };
    std::vector<th::VerifyResult> results;
    // Files are reported through told while this runs; the whole list is there only when it
    // returns.
    call.Run([&] { results = th::verify(path, asked, call.Options(), told); });
    py::list items;
    // New dicts are made here, so a change that on_file made to its own argument does not show in
    // the returned list.
    for (const th::VerifyResult& result : results)
        items.append(VerifyDict(result));
    return items;
}

// Takes the same job dict as RunJob and returns the same shape, which lets the Python side treat a
// plan and a finished job alike. It has neither options nor a callback, so releasing the GIL
// around the call is enough.
py::dict Plan(const py::bytes& folder, const py::dict& job, bool bCompress)
{
    const std::filesystem::path path = PathFromBytes(folder);
    const th::Job asked = JobOf(job);
    th::JobResult result;
    {
        py::gil_scoped_release unlocked;
        result = th::plan(path, asked, bCompress);
    }
    return JobDict(result);
}

// The library function is a template argument, not a runtime one. Each instance is therefore an
// ordinary function that module.def can bind, and both jobs share one body for conversion,
// callback and result.
template <th::JobResult (*Run)(const std::filesystem::path&, const th::Job&, const tarnzip::Options&,
                               const th::FileFn&)>
py::dict RunJob(const py::bytes& folder, const py::dict& job, const py::dict& options, const py::object& onFile)
{
    const std::filesystem::path path = PathFromBytes(folder);
    const th::Job asked = JobOf(job);
    CPythonCall call(options);
    th::FileFn told;
    // Copies the file's result and refers to onFile, for the reasons given in Verify.
    if (!onFile.is_none())
        told = [&](const th::FileResult& file) { call.Post([&onFile, file] { onFile(FileDict(file)); }); };
    th::JobResult result;
    call.Run([&] { result = Run(path, asked, call.Options(), told); });
    return JobDict(result);
}

} // namespace

void DefineHistory(py::module_& module)
{
    module.def("history_status", &Status, py::arg("folder"), py::arg("query"));
    module.def("history_verify", &Verify, py::arg("folder"), py::arg("query"), py::arg("options"), py::arg("on_file"));
    module.def("history_odd_text", &OddText, py::arg("name"), py::arg("reason"), py::arg("job_date"), py::arg("today"));
    module.def("history_plan", &Plan, py::arg("folder"), py::arg("job"), py::arg("compress"));
    // The two RunJob instances differ only in the library function they call. A further job with
    // the same signature needs just another line like these.
    module.def("history_compress_aged", &RunJob<&th::compress_aged>, py::arg("folder"), py::arg("job"),
               py::arg("options"), py::arg("on_file"));
    module.def("history_expand_range", &RunJob<&th::expand_range>, py::arg("folder"), py::arg("job"),
               py::arg("options"), py::arg("on_file"));
}
