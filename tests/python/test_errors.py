"""The library's failures as Python expects them: OSError subclasses with
errno, strerror and filename, and TypeError or ValueError for arguments."""
import errno
import os
import pathlib
import pickle

import pytest

import tarnzip
from conftest import text


def unwritable_folder(folder):
    """A folder where no file can be created, even by root."""
    if os.geteuid() == 0:
        return pathlib.Path("/sys")
    locked = folder / "locked"
    locked.mkdir()
    locked.chmod(0o500)
    return locked


def test_a_missing_file(folder):
    missing = folder / "missing.hsz"
    for call in (lambda: tarnzip.read_header(missing),
                 lambda: tarnzip.expand_file(missing, folder / "out"),
                 lambda: tarnzip.compress_file(missing, folder / "out")):
        with pytest.raises(tarnzip.NotFoundError) as caught:
            call()
        error = caught.value
        assert isinstance(error, FileNotFoundError) and isinstance(error, tarnzip.Error)
        assert error.errno == errno.ENOENT
        assert error.strerror == os.strerror(errno.ENOENT)
        assert error.filename == str(missing)
        assert str(error) == f"Couldn't open file! {missing}: No such file or directory"
    assert os.listdir(folder) == []


def test_a_destination_that_cannot_be_created(folder):
    (folder / "a").write_bytes(text(1000))
    locked = unwritable_folder(folder)
    with pytest.raises(tarnzip.PermissionDeniedError) as caught:
        tarnzip.compress_file(folder / "a", locked / "a.tz")
    assert isinstance(caught.value, PermissionError)
    assert caught.value.errno == errno.EACCES
    assert caught.value.kind == "open_target"
    assert caught.value.filename.startswith(str(locked))


@pytest.mark.parametrize("path", ["dir", b"dir", pathlib.Path("dir")], ids=["str", "bytes", "PathLike"])
def test_paths_of_every_kind_and_a_folder_named(folder, path, monkeypatch):
    monkeypatch.chdir(folder)
    os.mkdir("dir")
    with pytest.raises(tarnzip.Error) as caught:
        tarnzip.read_header(path)
    assert caught.value.errno == errno.EISDIR
    assert isinstance(caught.value, IsADirectoryError)


def test_names_that_are_not_utf8_go_both_ways(folder):
    odd = os.fsencode(str(folder)) + b"/caf\xe9.hst"
    with open(odd, "wb") as f:
        f.write(text(500))
    tarnzip.compress_file(odd, odd + b".tz")
    assert tarnzip.read_header(odd + b".tz").data_size == 500
    os.remove(odd)
    with pytest.raises(tarnzip.NotFoundError) as caught:
        tarnzip.expand_file(odd, odd + b".back")
    assert os.fsencode(caught.value.filename) == odd


@pytest.mark.parametrize("call, kind", [
    (lambda: tarnzip.compress(b"x", codec=None), TypeError),
    (lambda: tarnzip.compress(b"x", codec="gzip"), ValueError),
    (lambda: tarnzip.read_header(12), TypeError),
    (lambda: tarnzip.read_header(None), TypeError),
    (lambda: tarnzip.expand_file("a", "b", threads="2"), TypeError),
    (lambda: tarnzip.expand_file("a", "b", threads=-1), ValueError),
    (lambda: tarnzip.decompress("text"), TypeError),
])
def test_bad_arguments(call, kind):
    with pytest.raises(kind):
        call()


def test_errors_survive_pickling(folder):
    with pytest.raises(tarnzip.NotFoundError) as caught:
        tarnzip.read_header(folder / "none")
    again = pickle.loads(pickle.dumps(caught.value))
    assert type(again) is tarnzip.NotFoundError
    assert (again.errno, again.strerror, again.filename, str(again)) == (
        caught.value.errno, caught.value.strerror, caught.value.filename, str(caught.value))


def test_a_damaged_file_is_a_bad_container(folder):
    whole = tarnzip.compress(text(50_000))
    (folder / "cut.tz").write_bytes(whole[:-40])
    with pytest.raises(tarnzip.BadContainerError) as caught:
        tarnzip.expand_file(folder / "cut.tz", folder / "out")
    assert caught.value.filename == str(folder / "cut.tz")
    assert caught.value.errno is None
    assert not (folder / "out").exists()
    assert sorted(os.listdir(folder)) == ["cut.tz"]
