import datetime
import enum
import os
from typing import Any, Callable, Dict, Iterator, List, Optional, Tuple, Union

from . import CheckResult

StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
GroupLike = Optional[Union[int, str]]
DateLike = Optional[Union[datetime.date, str]]
NowLike = Optional[Union[datetime.datetime, int, float]]
Progress = Callable[[int, int], object]

class DayState(str, enum.Enum):
    MISSING = "missing"
    PLAIN = "plain"
    COMPRESSED = "compressed"
    BOTH = "both"

class OddReason(str, enum.Enum):
    NO_DATE = "no_date"
    NO_SUCH_DAY = "no_such_day"
    NO_GROUP = "no_group"
    EXTENSION_CASE = "extension_case"
    SAME_DAY = "same_day"
    TOMORROW = "tomorrow"
    AHEAD = "ahead"

class VerifyState(str, enum.Enum):
    WHOLE = "whole"
    DAMAGED = "damaged"
    STALE = "stale"
    UNREADABLE = "unreadable"
    HOLDS_MORE = "holds more"
    NOT_FILE = "not a file"

class Outcome(str, enum.Enum):
    DONE = "done"
    SKIPPED = "skipped"
    FAILED = "failed"

class Day:
    date: datetime.date
    group: int
    state: DayState
    today: bool
    plain_size: int
    compressed_size: int
    plain_name: Optional[str]
    compressed_name: Optional[str]
    def to_dict(self) -> Dict[str, Any]: ...

class OddName:
    name: str
    group: Optional[int]
    reason: OddReason
    size: int
    def to_dict(self) -> Dict[str, Any]: ...

class Group:
    group: int
    days: Tuple[Day, ...]
    odd: Tuple[OddName, ...]

class Forecast:
    days: int
    files: int
    replaced: int
    bytes: int
    oldest: Optional[datetime.date]
    newest: Optional[datetime.date]
    def to_dict(self) -> Dict[str, Any]: ...

class Totals:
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
    ratio: Optional[float]
    oldest_plain: Optional[datetime.date]
    newest_archive: Optional[datetime.date]
    newest_archive_name: Optional[str]
    def to_dict(self) -> Dict[str, Any]: ...

class Status:
    folder: str
    today: datetime.date
    first_day: Optional[datetime.date]
    last_day: Optional[datetime.date]
    groups: Tuple[Group, ...]
    other: Tuple[OddName, ...]
    totals: Totals
    forecast: Optional[Forecast]
    def days(self) -> List[Day]: ...
    def to_dict(self) -> Dict[str, Any]: ...

class VerifyResult:
    state: VerifyState
    group: int
    date: datetime.date
    archive: str
    plain: Optional[str]
    archive_size: int
    plain_size: int
    check: CheckResult
    differ_at: int
    detail: str
    @property
    def whole(self) -> bool: ...
    def to_dict(self) -> Dict[str, Any]: ...

class Verification:
    archives: Tuple[VerifyResult, ...]
    def __iter__(self) -> Iterator[VerifyResult]: ...
    def __len__(self) -> int: ...
    @property
    def problems(self) -> List[VerifyResult]: ...
    def count(self, state: Union[VerifyState, str]) -> int: ...
    def to_dict(self) -> Dict[str, Any]: ...

class FileResult:
    outcome: Outcome
    skip: Optional[str]
    keep: Optional[str]
    name: str
    source: str
    target: str
    source_size: int
    data_size: int
    target_size: int
    message: str
    error_filename: Optional[str]
    errno: Optional[int]
    delete_errno: Optional[int]
    kept_as: Optional[str]
    rehearsed: bool
    replaces: bool
    archive_same: bool
    def to_dict(self) -> Dict[str, Any]: ...

class JobResult:
    files: Tuple[FileResult, ...]
    stopped: bool
    stop: Optional[str]
    stop_detail: str
    def __iter__(self) -> Iterator[FileResult]: ...
    def __len__(self) -> int: ...
    def count(self, outcome: Union[Outcome, str]) -> int: ...
    def to_dict(self) -> Dict[str, Any]: ...

def status(folder: StrPath, *, group: GroupLike = ..., start: DateLike = ..., days: Optional[int] = ...,
           forecast_days: Optional[int] = ..., now: NowLike = ...) -> Status: ...
def verify(folder: StrPath, *, group: GroupLike = ..., start: DateLike = ..., days: Optional[int] = ...,
           threads: int = ..., progress: Optional[Progress] = ...,
           on_file: Optional[Callable[[VerifyResult], object]] = ..., now: NowLike = ...) -> Verification: ...
def plan(folder: StrPath, job: str, *, days: int, group: GroupLike = ..., start: DateLike = ...,
         now: NowLike = ...) -> JobResult: ...
def compress_aged(folder: StrPath, *, days: int, group: GroupLike = ..., threads: int = ..., dry_run: bool = ...,
                  progress: Optional[Progress] = ..., on_file: Optional[Callable[[FileResult], object]] = ...,
                  now: NowLike = ...) -> JobResult: ...
def expand_range(folder: StrPath, *, start: DateLike, days: int, group: GroupLike = ..., threads: int = ...,
                 dry_run: bool = ..., progress: Optional[Progress] = ...,
                 on_file: Optional[Callable[[FileResult], object]] = ..., now: NowLike = ...) -> JobResult: ...
