"""tarnzip.history against the tool: the same facts as its --json, the
same files after its jobs, and results that travel."""
import datetime
import json
import os
import pickle
import shutil

import pytest

import tarnzip
from tarnzip import history
from conftest import noise, run_tool, text

TODAY = datetime.date.today()


def name(group, back, ext):
    day = TODAY - datetime.timedelta(days=back)
    return "%02X%s%s" % (group, day.strftime("%y%m%d"), ext)


def content(group, back):
    return text(20_000 + 997 * back, seed=group * 100 + back)


@pytest.fixture
def plant(tmp_path):
    """A plant's history folder: plain days, archives beside their history
    files, a gap, today's file, a damaged and a stale archive, one that
    holds more than its history file, odd names."""
    folder = tmp_path / "plant"
    folder.mkdir()

    def put(group, back, plain=True, archive=False, data=None):
        data = content(group, back) if data is None else data
        if plain:
            (folder / name(group, back, ".hst")).write_bytes(data)
        if archive:
            (folder / name(group, back, ".hsz")).write_bytes(tarnzip.compress(data))

    for back in range(14, 8, -1):
        if back != 11:
            put(0x0A, back, plain=False, archive=True)
    put(0x0A, 8, archive=True)
    for back in range(7, -1, -1):
        put(0x0A, back)
    put(0x1B, 10, plain=False, archive=True)
    put(0x1B, 3)
    (folder / name(0x0A, 12, ".hsz")).write_bytes(tarnzip.compress(content(0x0A, 12))[:-30])
    (folder / name(0x1B, 3, ".hsz")).write_bytes(tarnzip.compress(b"older " + content(0x1B, 3)))
    (folder / name(0x0A, 7, ".hsz")).write_bytes(tarnzip.compress(content(0x0A, 7) + b" and more"))
    (folder / "0A15\x01\"31.hst").write_bytes(b"odd")
    (folder / "notes.txt").write_bytes(b"not a history file")
    return folder


def tool_json(*args):
    result = run_tool("history", *args, "--json", check=False)
    assert result.returncode in (0, 1), result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize("ours, theirs", [
    ({}, []),
    ({"group": "0A"}, ["--group", "0A"]),
    ({"group": 27}, ["--group", "27"]),
    ({"forecast_days": 5}, ["--days", "5"]),
    ({"start": TODAY - datetime.timedelta(days=9), "days": 6},
     ["--from", (TODAY - datetime.timedelta(days=9)).strftime("%m/%d/%Y"), "--days", "6"]),
], ids=["all", "group hex", "group decimal", "forecast", "range"])
def test_status_is_the_tools_json(plant, ours, theirs):
    status = history.status(str(plant), **ours)
    assert status.to_dict() == tool_json("status", str(plant), *theirs)


def test_status_attributes(plant):
    status = history.status(plant, group="0a")
    assert [g.group for g in status.groups] == [0x0A]
    days = {day.date: day for day in status.groups[0].days}
    assert days[TODAY].today and days[TODAY].state is history.DayState.PLAIN
    assert days[TODAY - datetime.timedelta(days=8)].state is history.DayState.BOTH
    assert days[TODAY - datetime.timedelta(days=11)].state is history.DayState.MISSING
    assert days[TODAY - datetime.timedelta(days=13)].compressed_name == name(0x0A, 13, ".hsz")
    assert status.first_day == TODAY - datetime.timedelta(days=14) and status.last_day == TODAY
    assert status.totals.compressed_days == 5 and status.totals.both_days == 2
    assert status.totals.damaged_days == 1 and days[TODAY - datetime.timedelta(days=12)].damage == "payload_short"
    assert [odd.reason for odd in status.groups[0].odd] == [history.OddReason.NO_DATE]


@pytest.mark.parametrize("ours, theirs", [
    ({}, []),
    ({"group": 0x1B, "threads": 1}, ["--group", "1B", "-j", "1"]),
    ({"start": TODAY - datetime.timedelta(days=13), "days": 3},
     ["--from", (TODAY - datetime.timedelta(days=13)).strftime("%m/%d/%Y"), "--days", "3"]),
], ids=["all", "group", "range"])
def test_verify_is_the_tools_json(plant, ours, theirs):
    told = []
    result = history.verify(str(plant), on_file=told.append, **ours)
    assert result.to_dict() == tool_json("verify", str(plant), *theirs)
    assert told == list(result.archives)


def test_verify_names_what_is_wrong(plant):
    result = history.verify(plant)
    states = {item.archive: item.state for item in result}
    assert states[name(0x0A, 12, ".hsz")] is history.VerifyState.DAMAGED
    assert states[name(0x1B, 3, ".hsz")] is history.VerifyState.STALE
    assert states[name(0x0A, 8, ".hsz")] is history.VerifyState.WHOLE
    assert states[name(0x0A, 7, ".hsz")] is history.VerifyState.HOLDS_MORE
    damaged = next(item for item in result if item.state is history.VerifyState.DAMAGED)
    assert damaged.check.verdict != "whole" and damaged.detail == damaged.check.reason
    assert len(result.problems) == 3


def folder_bytes(folder):
    return {entry: (folder / entry).read_bytes() for entry in sorted(os.listdir(folder))}


@pytest.mark.parametrize("threads", [1, 3])
def test_compress_aged_leaves_what_the_tool_leaves(plant, tmp_path, threads):
    theirs = tmp_path / "theirs"
    shutil.copytree(plant, theirs)
    planned = history.plan(plant, "compress", days=4)
    assert all(item.rehearsed for item in planned if item.outcome is history.Outcome.DONE)
    untouched = folder_bytes(plant)
    told = []
    result = history.compress_aged(plant, days=4, threads=threads, on_file=told.append)
    run_tool("history", "compress", str(theirs), "--days", "4", "-q", check=False)
    assert folder_bytes(plant) == folder_bytes(theirs)
    assert folder_bytes(plant) != untouched
    assert told == list(result.files)
    assert [(f.name, f.outcome) for f in planned] == [(f.name, f.outcome) for f in result]
    done = [f for f in result if f.outcome is history.Outcome.DONE]
    assert done and all(f.target.endswith(".hsz") and not os.path.exists(f.source) for f in done)


def test_expand_range_and_its_dry_run(plant, tmp_path):
    theirs = tmp_path / "theirs"
    shutil.copytree(plant, theirs)
    start = TODAY - datetime.timedelta(days=14)
    before = folder_bytes(plant)
    rehearsed = history.expand_range(plant, start=start, days=3, dry_run=True)
    assert folder_bytes(plant) == before
    assert any(f.rehearsed for f in rehearsed)
    result = history.expand_range(plant, start=start, days=3)
    run_tool("history", "expand", str(theirs), "--from", start.strftime("%m/%d/%Y"), "--days", "3", "-q",
             check=False)
    assert folder_bytes(plant) == folder_bytes(theirs)
    assert (plant / name(0x0A, 14, ".hst")).read_bytes() == content(0x0A, 14)
    # The rehearsal cannot know that an archive is damaged: only the names
    # are the job's.
    assert [f.name for f in rehearsed] == [f.name for f in result]
    damaged = next(f for f in result if f.name == name(0x0A, 12, ".hsz"))
    assert damaged.outcome is history.Outcome.FAILED and damaged.message


def test_a_job_stops_at_a_day_without_files(plant):
    result = history.expand_range(plant, start=TODAY - datetime.timedelta(days=11), days=1, group=0x0A)
    assert result.stopped and result.stop == "day_empty"


def test_results_pickle_and_convert(plant):
    for result in (history.status(plant, forecast_days=3), history.verify(plant),
                   history.plan(plant, "compress", days=2)):
        again = pickle.loads(pickle.dumps(result))
        assert again == result
        assert json.loads(json.dumps(again.to_dict())) == result.to_dict()


@pytest.mark.parametrize("call, kind", [
    (lambda f: history.status(f, group=256), ValueError),
    (lambda f: history.status(f, group="0G"), ValueError),
    (lambda f: history.status(f, group=1.5), TypeError),
    (lambda f: history.status(f, start="02/30/2024", days=3), ValueError),
    (lambda f: history.status(f, start="2024-01-01", days=3), ValueError),
    (lambda f: history.status(f, days=3), ValueError),
    (lambda f: history.verify(f, threads=-1), ValueError),
    (lambda f: history.compress_aged(f, days=0), ValueError),
    (lambda f: history.compress_aged(f, days="3"), TypeError),
    (lambda f: history.expand_range(f, start=None, days=3), ValueError),
    (lambda f: history.plan(f, "delete", days=3), ValueError),
    (lambda f: history.status(f / "none"), FileNotFoundError),
])
def test_parameters_are_checked_as_the_tool_checks_them(plant, call, kind):
    before = folder_bytes(plant)
    with pytest.raises(kind):
        call(plant)
    assert folder_bytes(plant) == before


def test_progress_reaches_this_thread(plant):
    import threading
    seen = []
    history.verify(plant, progress=lambda done, total: seen.append((threading.get_ident(), done, total)))
    assert seen and {ident for ident, _, _ in seen} == {threading.get_ident()}


def test_odd_and_doubtful_names_are_told_as_the_tool_tells_them(tmp_path):
    folder = tmp_path / "odd"
    folder.mkdir()
    ahead = TODAY + datetime.timedelta(days=40)
    names = [
        "0b" + (TODAY - datetime.timedelta(days=3)).strftime("%y%m%d") + ".hst",   # group in lower case
        "0C" + (TODAY - datetime.timedelta(days=4)).strftime("%y%m%d") + "7.hst",  # 13 characters
        "0C" + ahead.strftime("%y%m%d") + ".hst",                                 # dated ahead
        "0C" + (TODAY + datetime.timedelta(days=1)).strftime("%y%m%d") + ".hst",  # tomorrow
        "0C" + (TODAY - datetime.timedelta(days=2)).strftime("%y%m%d") + ".HST",  # extension case
        "0C" + TODAY.strftime("%y") + "0431.hst",                                 # 31 April
        "ZZ" + TODAY.strftime("%y%m%d") + ".hst",                                 # no group
        "0C" + (TODAY - datetime.timedelta(days=6)).strftime("%y%m%d") + ".hsz",  # no container header
    ]
    for entry in names:
        (folder / entry).write_bytes(b"x" * 40)
    (folder / ("0C" + (TODAY - datetime.timedelta(days=5)).strftime("%y%m%d") + ".hsz")).write_bytes(
        tarnzip.compress(b"short")[:12])
    for ours, theirs in (({}, []), ({"forecast_days": 1}, ["--days", "1"]), ({"group": "0C"}, ["--group", "0C"])):
        assert history.status(str(folder), **ours).to_dict() == tool_json("status", str(folder), *theirs)


@pytest.mark.parametrize("odd, today, says", [
    (history.OddName("0A150320.hst", 10, history.OddReason.AHEAD, 1, datetime.date(2015, 3, 20), ()),
     datetime.date(2015, 3, 18), "dated ahead: the jobs take it for 2015-03-20, still ahead, and leave it until then"),
    (history.OddName("0A150320.hst", 10, history.OddReason.AHEAD, 1, datetime.date(2015, 3, 20), ()),
     datetime.date(2015, 3, 25), "dated ahead: the jobs take it for 2015-03-20, outside the range shown"),
    (history.OddName("0A15\udce9301.HST", 10, history.OddReason.EXTENSION_CASE, 1, None, ()),
     datetime.date(2015, 3, 18), 'the extension is not exactly ".hst": the jobs leave it alone'),
])
def test_an_odd_names_text_follows_the_day_asked(odd, today, says):
    assert odd.text(today) == says
