"""The jobs and views of a folder of the host's daily history files.

A history file is named ``GGYYMMDD.hst`` (group ``GG`` in hexadecimal, the
day's date) and its compressed form ``GGYYMMDD.hsz``. :func:`status` tells
what a folder holds per group and day, :func:`verify` tests every archive
(and compares it with its history file where that is there too),
:func:`compress_aged` runs the nightly job, :func:`expand_range` brings
back a range of days, and :func:`plan` shows what either job would do.

Results are frozen dataclasses with attributes, picklable, and each has a
``to_dict()``: for :class:`Status` and :class:`Verification` it equals the
document of ``tarnzip history status --json`` and ``tarnzip history verify
--json`` for the same folder.
"""

import dataclasses as _dataclasses
import datetime as _datetime
import enum as _enum
import os as _os
import re as _re
import typing as _typing

from . import _tarnzip
from . import CheckResult, _check_result

__all__ = [
    "DayState",
    "OddReason",
    "VerifyState",
    "Outcome",
    "Day",
    "OddName",
    "Group",
    "Totals",
    "Forecast",
    "Status",
    "VerifyResult",
    "Verification",
    "FileResult",
    "JobResult",
    "status",
    "verify",
    "plan",
    "compress_aged",
    "expand_range",
]


class DayState(str, _enum.Enum):
    """What a folder holds of one day of one group."""

    MISSING = "missing"
    PLAIN = "plain"
    COMPRESSED = "compressed"
    BOTH = "both"


class OddReason(str, _enum.Enum):
    """Why a name in the folder is left alone by the jobs."""

    NO_DATE = "no_date"
    NO_SUCH_DAY = "no_such_day"
    NO_GROUP = "no_group"
    EXTENSION_CASE = "extension_case"
    SAME_DAY = "same_day"
    TOMORROW = "tomorrow"
    AHEAD = "ahead"


class VerifyState(str, _enum.Enum):
    """How an archive stood its verification."""

    WHOLE = "whole"
    DAMAGED = "damaged"
    STALE = "stale"
    UNREADABLE = "unreadable"
    #: Whole, and holds all of the history file's data and more after it:
    #: the history file was cut or replaced.
    HOLDS_MORE = "holds more"
    #: The archive's name is a link, a pipe or a device: not opened.
    NOT_FILE = "not a file"


class Outcome(str, _enum.Enum):
    """What a job did with one file."""

    DONE = "done"
    SKIPPED = "skipped"
    FAILED = "failed"


def _json_text(name):
    """A name as the tool's JSON writes it: bytes that are not UTF-8 become
    U+FFFD."""
    if name is None:
        return None
    return name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def _group_text(group):
    return None if group is None or group < 0 else "%02X" % group


def _iso(day):
    return None if day is None else day.isoformat()


def _date(values):
    return None if values is None else _datetime.date(*values)


@_dataclasses.dataclass(frozen=True)
class Day:
    """One day of one group."""

    date: _datetime.date
    group: int
    state: DayState
    today: bool
    plain_size: int
    compressed_size: int
    #: The names in the folder; ``None`` without the file.
    plain_name: _typing.Optional[str]
    compressed_name: _typing.Optional[str]
    #: Before the group's first file: not a missing day.
    before_first: bool
    #: What the archive's header says against its size, when it does not
    #: agree: ``"header_cut"``, ``"header_zero"``, ``"not_container"``,
    #: ``"payload_short"``, ``"payload_long"``, ``"unreadable"``; else
    #: ``None``.
    damage: _typing.Optional[str]
    #: The payload size the archive's header names (when it was read).
    archive_payload_size: int
    #: Why each name is of a form the jobs treat otherwise: any of
    #: ``"name_length"``, ``"lower_case"``, ``"date_digits"``,
    #: ``"dated_ahead"``.
    plain_doubts: _typing.Tuple[str, ...]
    compressed_doubts: _typing.Tuple[str, ...]
    #: The library's text of the day (see ``reason``).
    _reason: str = _dataclasses.field(default="", repr=False, compare=False)

    @property
    def missing(self):
        """Neither file, from the group's first file on."""
        return self.state is DayState.MISSING and not self.before_first

    @property
    def damaged(self):
        """The archive's header does not agree with its size."""
        return self.damage is not None

    @property
    def doubtful(self):
        """A name of a form that is not the usual."""
        return bool(self.plain_doubts or self.compressed_doubts)

    @property
    def reason(self):
        """What the day's files lack, as the tool says it; ``None`` for a
        day in order."""
        return self._reason or None

    def to_dict(self):
        """The day as an entry of the tool's status JSON ("days")."""
        doubts = [key for key in _DOUBT_KEYS if key in self.plain_doubts or key in self.compressed_doubts]
        return {
            "date": _iso(self.date),
            "group": _group_text(self.group),
            "state": self.state.value,
            "today": self.today,
            "plain_bytes": self.plain_size,
            "compressed_bytes": self.compressed_size,
            "plain_name": _json_text(self.plain_name),
            "compressed_name": _json_text(self.compressed_name),
            "missing": self.missing,
            "before_first_file": self.before_first,
            "damaged": self.damaged,
            "damage": self.damage,
            "doubtful": self.doubtful,
            "doubts": doubts,
            "reason": self.reason,
        }


@_dataclasses.dataclass(frozen=True)
class OddName:
    """A name the jobs cannot date, or leave alone, and why."""

    name: str
    #: Its group, or ``None`` for a name without one.
    group: _typing.Optional[int]
    reason: OddReason
    size: int
    #: The day the jobs take it for, when the name holds a date they read.
    job_date: _typing.Optional[_datetime.date]
    #: As Day.plain_doubts.
    doubts: _typing.Tuple[str, ...]

    def text(self, today):
        """Why, as the tool says it (*today*: the status's)."""
        job = None if self.job_date is None else tuple(self.job_date.timetuple()[:3])
        return _tarnzip.history_odd_text(self.name.encode("utf-8", "surrogateescape"), self.reason.value, job,
                                         tuple(today.timetuple()[:3]))

    def to_dict(self, today=None):
        """The name as an entry of the tool's status JSON ("odd_names");
        its text needs the status's *today*."""
        return {"name": _json_text(self.name), "group": _group_text(self.group), "reason": self.reason.value,
                "bytes": self.size, "job_date": _iso(self.job_date),
                "text": None if today is None else self.text(today)}


_DOUBT_KEYS = ("name_length", "lower_case", "date_digits", "dated_ahead")


def _doubts(flags):
    return tuple(key for bit, key in enumerate(_DOUBT_KEYS) if flags & (1 << bit))


@_dataclasses.dataclass(frozen=True)
class Group:
    """The days of one group over the range, and its odd names."""

    group: int
    days: _typing.Tuple[Day, ...]
    odd: _typing.Tuple[OddName, ...]


@_dataclasses.dataclass(frozen=True)
class Forecast:
    """What the compression job with ``days`` would take tonight."""

    days: int
    files: int
    replaced: int
    bytes: int
    oldest: _typing.Optional[_datetime.date]
    newest: _typing.Optional[_datetime.date]

    def to_dict(self):
        """The forecast as the tool's status JSON gives it ("job")."""
        return {"days": self.days, "files": self.files, "replaced": self.replaced, "bytes": self.bytes,
                "oldest": _iso(self.oldest), "newest": _iso(self.newest)}


@_dataclasses.dataclass(frozen=True)
class Totals:
    """The whole range at a glance (today's files apart)."""

    compressed_days: int
    plain_days: int
    both_days: int
    missing_days: int
    today_files: int
    odd_names: int
    plain_files: int
    compressed_files: int
    plain_bytes: int
    compressed_bytes: int
    #: The average archive against the average history file; ``None``
    #: without either.
    ratio: _typing.Optional[float]
    oldest_plain: _typing.Optional[_datetime.date]
    newest_archive: _typing.Optional[_datetime.date]
    newest_archive_name: _typing.Optional[str]
    #: Days without a file before their group's first.
    before_first_days: int
    #: Days whose archive's header does not agree with its size.
    damaged_days: int
    #: Days with a name of a form that is not the usual.
    doubtful_days: int
    #: The archives' size against their data (``None`` without any read),
    #: and the number of archives it is taken over.
    archive_share: _typing.Optional[float]
    share_archives: int

    def to_dict(self):
        """The totals as the tool's status JSON gives them."""
        return {
            "compressed": self.compressed_days,
            "plain": self.plain_days,
            "both": self.both_days,
            "missing": self.missing_days,
            "today": self.today_files,
            "odd_names": self.odd_names,
            "plain_files": self.plain_files,
            "compressed_files": self.compressed_files,
            "plain_bytes": self.plain_bytes,
            "compressed_bytes": self.compressed_bytes,
            "ratio": self.ratio,
            "oldest_plain": _iso(self.oldest_plain),
            "newest_archive": None if self.newest_archive is None else {
                "date": _iso(self.newest_archive), "name": _json_text(self.newest_archive_name)},
            "damaged": self.damaged_days,
            "doubtful": self.doubtful_days,
            "before_first_file": self.before_first_days,
            "archive_share": self.archive_share,
            "share_archives": self.share_archives,
        }


@_dataclasses.dataclass(frozen=True)
class Status:
    """What a folder holds per group and day (:func:`status`)."""

    folder: str
    today: _datetime.date
    #: The first and last day of the range; ``None`` when no day of it
    #: lies before today.
    first_day: _typing.Optional[_datetime.date]
    last_day: _typing.Optional[_datetime.date]
    groups: _typing.Tuple[Group, ...]
    #: Odd names without a group.
    other: _typing.Tuple[OddName, ...]
    totals: Totals
    #: ``None`` unless ``forecast_days`` was given.
    forecast: _typing.Optional[Forecast]

    def days(self):
        """Every day of every group, group by group."""
        return [day for group in self.groups for day in group.days]

    def to_dict(self):
        """The document of ``tarnzip history status --json``."""
        totals = self.totals.to_dict()
        if self.forecast is not None:
            totals["job"] = self.forecast.to_dict()
        return {
            "folder": _json_text(self.folder),
            "today": _iso(self.today),
            "from": _iso(self.first_day),
            "to": _iso(self.last_day),
            "groups": [_group_text(group.group) for group in self.groups],
            "days": [day.to_dict() for day in self.days()],
            "odd_names": [name.to_dict(self.today) for group in self.groups for name in group.odd]
            + [name.to_dict(self.today) for name in self.other],
            "totals": totals,
        }


@_dataclasses.dataclass(frozen=True)
class VerifyResult:
    """One archive's verification."""

    state: VerifyState
    group: int
    date: _datetime.date
    #: Names in the folder; ``plain`` is ``None`` without a history file.
    archive: str
    plain: _typing.Optional[str]
    archive_size: int
    plain_size: int
    #: The archive's test.
    check: CheckResult
    #: Stale: the first byte that differs (or the shorter size).
    differ_at: int
    #: Why it is not whole, as the tool says it; ``""`` when whole.
    detail: str

    @property
    def whole(self):
        """True for an archive that passed."""
        return self.state is VerifyState.WHOLE

    def to_dict(self):
        """The archive as an entry of the tool's verify JSON ("archives")."""
        entry = {"date": _iso(self.date), "group": _group_text(self.group), "archive": _json_text(self.archive),
                 "plain": _json_text(self.plain), "result": self.state.value}
        if self.state is not VerifyState.WHOLE:
            entry["detail"] = _json_text(self.detail)
        return entry


@_dataclasses.dataclass(frozen=True)
class Verification:
    """The verification of a folder (:func:`verify`): a result per archive,
    in the order of group and day."""

    archives: _typing.Tuple[VerifyResult, ...]

    def __iter__(self):
        return iter(self.archives)

    def __len__(self):
        return len(self.archives)

    @property
    def problems(self):
        """The archives that are not whole."""
        return [item for item in self.archives if not item.whole]

    def count(self, state):
        """The number of archives in *state* (a VerifyState or its value)."""
        return sum(1 for item in self.archives if item.state is VerifyState(state))

    def to_dict(self):
        """The document of ``tarnzip history verify --json``."""
        with_plain = [item for item in self.archives if item.plain is not None]
        return {
            "archives": [item.to_dict() for item in self.archives],
            "totals": {
                "tested": len(self.archives),
                "with_plain": len(with_plain),
                "whole": self.count(VerifyState.WHOLE),
                "damaged": self.count(VerifyState.DAMAGED),
                "stale": self.count(VerifyState.STALE),
                "unreadable": self.count(VerifyState.UNREADABLE),
                "holds_more": self.count(VerifyState.HOLDS_MORE),
                "not_file": self.count(VerifyState.NOT_FILE),
                "bytes": sum(item.archive_size for item in self.archives)
                + sum(item.plain_size for item in with_plain),
            },
        }


@_dataclasses.dataclass(frozen=True)
class FileResult:
    """One file a job handled, as it was reported."""

    outcome: Outcome
    #: Why it was skipped (``None`` when not): ``"extension"``, ``"no_date"``,
    #: ``"too_recent"``, ``"live"``, ``"exists"``.
    skip: _typing.Optional[str]
    #: Why a history file stays though it may have been compressed, else
    #: ``None``: ``"changed"`` (written to while it was compressed),
    #: ``"archive_more"`` (the archive there holds more), ``"not_regular"``
    #: (a link or the like); the archive there stays too with
    #: ``"archive_other"``, ``"archive_damaged"``, ``"archive_changed"``;
    #: compressed but kept with ``"in_use"`` (another program holds it) or
    #: ``"moved"`` (kept under ``kept_as``).
    keep: _typing.Optional[str]
    name: str
    source: str
    target: str
    source_size: int
    data_size: int
    target_size: int
    #: What went wrong, for a user; ``""`` when nothing did.
    message: str
    #: The file the failure concerns; ``None`` when nothing failed.
    error_filename: _typing.Optional[str]
    #: The system's error number of a failure, else ``None``.
    errno: _typing.Optional[int]
    #: Compressed, but the history file could not be deleted (its errno).
    delete_errno: _typing.Optional[int]
    #: ``keep == "moved"``: where the history file is now; else ``None``.
    kept_as: _typing.Optional[str]
    #: A dry run: nothing was written nor deleted.
    rehearsed: bool
    #: The target there is (or would be) replaced.
    replaces: bool
    #: The compressed file there holds the history file's bytes already.
    archive_same: bool

    def to_dict(self):
        """Every field, enumerations by their values."""
        result = _dataclasses.asdict(self)
        result["outcome"] = self.outcome.value
        return result


@_dataclasses.dataclass(frozen=True)
class JobResult:
    """What a job did: every file it handled, and whether it stopped early."""

    files: _typing.Tuple[FileResult, ...]
    #: Refused, stopped early or asked to stop.
    stopped: bool
    #: Why: ``None``, or ``"days"``, ``"group"``, ``"folder"``,
    #: ``"date_short"``, ``"date_invalid"``, ``"day_empty"``, ``"year"``.
    stop: _typing.Optional[str]
    #: The day's pattern for the day reasons, else the text concerned.
    stop_detail: str

    def __iter__(self):
        return iter(self.files)

    def __len__(self):
        return len(self.files)

    def count(self, outcome):
        """The number of files with *outcome* (an Outcome or its value)."""
        return sum(1 for item in self.files if item.outcome is Outcome(outcome))

    def to_dict(self):
        """The files and the stop, as plain values."""
        return {"files": [item.to_dict() for item in self.files], "stopped": self.stopped, "stop": self.stop,
                "stop_detail": self.stop_detail}


# The parameters, checked as the tool checks them.

def _group(group):
    """-1 for every group, else 0 to 255: an int, or a str written as the
    file names show it (``"0A"``, ``"0x0A"``) or in decimal (``"10"``)."""
    if group is None:
        return -1
    if isinstance(group, bool) or not isinstance(group, (int, str)):
        raise TypeError(f"group must be an int or a str, not {type(group).__name__}")
    if isinstance(group, str):
        text = group.strip()
        if _re.fullmatch(r"[0-9]+", text):
            value = int(text, 10)
        elif _re.fullmatch(r"(?:0[xX])?[0-9A-Fa-f]+", text):
            value = int(text, 16)
        else:
            raise ValueError(f"group {group!r} is no group: 0 to 255, as the file names show it (0A) or decimal")
    else:
        value = group
    if not 0 <= value <= 255:
        raise ValueError(f"group must be 0 to 255, not {group!r}")
    return value


def _day_text(day, name="start"):
    """A date for the library: "MM/DD/YYYY"; a datetime.date, or a str in
    that form (or MM/DD/YY), checked to be a real calendar date."""
    if day is None:
        return ""
    if isinstance(day, _datetime.datetime):
        day = day.date()
    if isinstance(day, _datetime.date):
        return "%02d/%02d/%04d" % (day.month, day.day, day.year)
    if not isinstance(day, str):
        raise TypeError(f"{name} must be a datetime.date or a str MM/DD/YYYY, not {type(day).__name__}")
    match = _re.fullmatch(r"(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})", day.strip())
    if not match:
        raise ValueError(f"{name} {day!r} is no date MM/DD/YYYY")
    month, dom, year = (int(part) for part in match.groups())
    try:
        _datetime.date(year if year >= 100 else 2000 + year, month, dom)
    except ValueError:
        raise ValueError(f"{name} {day!r} is no calendar date") from None
    return day.strip()


def _count(value, name, minimum=1, allow_none=True):
    if value is None and allow_none:
        return 0
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value < minimum:
        raise ValueError(f"{name} must be at least {minimum}, not {value}")
    return value


def _now(now):
    """Seconds since 1970 (UTC) for the library; None is the clock."""
    if now is None:
        return None
    if isinstance(now, _datetime.datetime):
        return int(now.timestamp())
    if isinstance(now, (int, float)) and not isinstance(now, bool):
        return int(now)
    raise TypeError(f"now must be a datetime.datetime or seconds since 1970, not {type(now).__name__}")


def _folder(folder):
    return _os.fsencode(_os.fspath(folder))


def _callback(value, name):
    if value is not None and not callable(value):
        raise TypeError(f"{name} must be callable")
    return value


# Results from the compiled module's plain values.

def _day(group, values):
    return Day(_date(values["date"]), group, DayState(values["state"]), values["today"], values["plain_size"],
               values["compressed_size"], values["plain_name"] or None, values["compressed_name"] or None,
               values["before_first"], values["archive_fault"], values["archive_payload_size"],
               _doubts(values["plain_doubts"]), _doubts(values["compressed_doubts"]), values["reason"])


def _odd(values):
    group = values["group"]
    return OddName(values["name"], None if group < 0 else group, OddReason(values["reason"]), values["size"],
                   _date(values["job_date"]), _doubts(values["doubts"]))


def _status(values):
    groups = tuple(
        Group(group["group"], tuple(_day(group["group"], day) for day in group["days"]),
              tuple(_odd(name) for name in group["odd"]))
        for group in values["groups"])
    totals = values["totals"]
    forecast = values["forecast"]
    return Status(
        folder=values["folder"],
        today=_date(values["today"]),
        first_day=_date(values["first_day"]),
        last_day=_date(values["last_day"]),
        groups=groups,
        other=tuple(_odd(name) for name in values["other"]),
        totals=Totals(
            compressed_days=totals["compressed_days"], plain_days=totals["plain_days"],
            both_days=totals["both_days"], missing_days=totals["missing_days"],
            today_files=totals["today_files"], odd_names=totals["odd_names"], plain_files=totals["plain_files"],
            compressed_files=totals["compressed_files"], plain_bytes=totals["plain_bytes"],
            compressed_bytes=totals["compressed_bytes"], ratio=totals["ratio"] or None,
            oldest_plain=_date(totals["oldest_plain"]), newest_archive=_date(totals["newest_archive"]),
            newest_archive_name=totals["newest_archive_name"] or None,
            before_first_days=totals["before_first_days"], damaged_days=totals["damaged_days"],
            doubtful_days=totals["doubtful_days"],
            archive_share=totals["archive_share"] if totals["share_archives"] else None,
            share_archives=totals["share_archives"]),
        forecast=None if forecast["days"] <= 0 else Forecast(
            forecast["days"], forecast["files"], forecast["replaced"], forecast["bytes"],
            _date(forecast["oldest"]) if forecast["files"] else None,
            _date(forecast["newest"]) if forecast["files"] else None),
    )


def _verify_result(values):
    check = _check_result(values["check"])
    return VerifyResult(VerifyState(values["state"]), values["group"], _date(values["date"]), values["archive"],
                        values["plain"] or None, values["archive_size"], values["plain_size"], check,
                        values["differ_at"], values["detail"])


def _file_result(values):
    return FileResult(
        outcome=Outcome(values["outcome"]), skip=values["skip"], keep=values["keep"], name=values["name"],
        source=values["source"], target=values["target"], source_size=values["source_size"],
        data_size=values["data_size"], target_size=values["target_size"], message=values["message"],
        error_filename=values["error_path"] or None,
        errno=values["os_error"] or None, delete_errno=values["delete_error"] or None,
        kept_as=values["kept_as"] or None,
        rehearsed=values["rehearsed"], replaces=values["replaces"], archive_same=values["archive_same"])


def _job_result(values):
    return JobResult(tuple(_file_result(item) for item in values["files"]), values["stopped"], values["stop"],
                     values["stop_detail"])


def _on_file(callback, convert):
    if callback is None:
        return None
    return lambda values: callback(convert(values))


# The functions.

def status(folder, *, group=None, start=None, days=None, forecast_days=None, now=None):
    """What *folder* holds per group and day, read in one pass without
    opening a file: a :class:`Status`.

    The range runs from the oldest day found to today, or for *days* days
    from *start* (a :class:`datetime.date` or ``"MM/DD/YYYY"``). *group*
    (0 to 255, or as the names show it, ``"0A"``) keeps one group.
    *forecast_days* tells what tonight's ``compress_aged(days=...)`` would
    take. As ``tarnzip history status DIR [--group G] [--from D --days N |
    --days N]``.
    """
    if start is not None and days is None:
        raise ValueError("start needs days")
    if start is None and days is not None:
        raise ValueError("days needs start (forecast_days tells what the job with days would take)")
    query = {"group": _group(group), "from": _day_text(start), "days": _count(days, "days"),
             "forecast_days": _count(forecast_days, "forecast_days"), "now": _now(now)}
    return _status(_tarnzip.history_status(_folder(folder), query))


def verify(folder, *, group=None, start=None, days=None, threads=0, progress=None, on_file=None, now=None):
    """Tests every compressed history file of the range through to its end,
    and compares it with the day's history file where that is there too: a
    :class:`Verification`. *threads* files at once (0: one per
    processor); *progress(done, total)* hears the bytes read, and
    *on_file(result)* each :class:`VerifyResult` as it is known, both on
    this thread. As ``tarnzip history verify DIR [--group G] [--from D
    --days N] [-j J]``.
    """
    if (start is None) != (days is None):
        raise ValueError("start and days go together")
    query = {"group": _group(group), "from": _day_text(start), "days": _count(days, "days"), "forecast_days": 0,
             "now": _now(now)}
    options = {"threads": _count(threads, "threads", 0, False), "progress": _callback(progress, "progress")}
    items = _tarnzip.history_verify(_folder(folder), query, options,
                                    _on_file(_callback(on_file, "on_file"), _verify_result))
    return Verification(tuple(_verify_result(item) for item in items))


def _job(days, group, start, now, expand):
    if expand and start is None:
        raise ValueError("expand_range needs start, the first day")
    return {"days": _count(days, "days", 1, False), "group": _group(group),
            "from": _day_text(start) if expand else "", "now": _now(now)}


def plan(folder, job, *, days, group=None, start=None, now=None):
    """What ``compress_aged`` (*job* ``"compress"``) or ``expand_range``
    (``"expand"``) would do in *folder*, touching nothing: the job's own
    first pass, as a :class:`JobResult` with every file ``rehearsed``."""
    if job not in ("compress", "expand"):
        raise ValueError(f"job must be 'compress' or 'expand', not {job!r}")
    return _job_result(_tarnzip.history_plan(_folder(folder), _job(days, group, start, now, job == "expand"),
                                             job == "compress"))


def _run(name, folder, job, threads, dry_run, progress, on_file):
    options = {"threads": _count(threads, "threads", 0, False), "dry_run": bool(dry_run),
               "progress": _callback(progress, "progress")}
    return _job_result(getattr(_tarnzip, name)(_folder(folder), job, options,
                                               _on_file(_callback(on_file, "on_file"), _file_result)))


def compress_aged(folder, *, days, group=None, threads=1, dry_run=False, progress=None, on_file=None, now=None):
    """The nightly job: compresses every history file of *folder* dated more
    than *days* days before today into its ``.hsz``, then deletes it (only
    once the archive is complete under its name, and only if it is still
    the file that was read). A failing file is reported and the job goes
    on. *threads* files at once; *dry_run* only says what would be done.
    *on_file(result)* hears each :class:`FileResult`, and *progress(done,
    total)* the bytes, on this thread. As ``tarnzip history compress DIR
    --days N [--group G] [-j J] [--dry-run]``."""
    return _run("history_compress_aged", folder, _job(days, group, None, now, False), threads, dry_run, progress,
                on_file)


def expand_range(folder, *, start, days, group=None, threads=1, dry_run=False, progress=None, on_file=None,
                 now=None):
    """Expands the compressed history files of *days* days from *start*
    into history files that are not there yet; the archives stay. The job
    stops at a day without files. As ``tarnzip history expand DIR --from D
    --days N [--group G] [-j J] [--dry-run]``."""
    return _run("history_expand_range", folder, _job(days, group, start, now, True), threads, dry_run, progress,
                on_file)
