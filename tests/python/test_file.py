"""TarnZipFile and open: streaming reads, safe writes, the file API."""
import errno
import io
import json
import os
import pathlib
import subprocess
import sys

import pytest

import tarnzip
from conftest import CODECS, leftovers, noise, run_tool, text, tool_compress

DATA = text(3_000_000, seed=7) + noise(200_000)


@pytest.fixture(scope="module")
def packed(tmp_path_factory):
    """DATA compressed by the tool with each codec."""
    folder = tmp_path_factory.mktemp("packed")
    (folder / "data").write_bytes(DATA)
    paths = {}
    for codec in CODECS:
        tool_compress(folder / "data", codec)
        paths[codec] = folder / f"data.{codec.value}.tz"
        os.rename(str(folder / "data") + ".tz", paths[codec])
    return paths


# Byte by byte once is enough.
PIECES = [(codec, piece) for codec in CODECS for piece in (1, 7, 4093, 65536, 1 << 20, 3_333_333)
          if piece > 1 or codec is tarnzip.Codec.LZW]


@pytest.mark.parametrize("codec, piece", PIECES, ids=[f"{c}-{p}" for c, p in PIECES])
def test_reads_in_odd_pieces_give_the_data(packed, codec, piece):
    out = bytearray()
    limit = len(DATA) if piece > 1 else 300_000
    with tarnzip.open(packed[codec]) as f:
        while len(out) < limit:
            chunk = f.read(piece)
            if not chunk:
                break
            assert len(chunk) <= piece
            out += chunk
    assert bytes(out) == DATA[:len(out)] and len(out) >= limit


def test_the_reading_api(packed):
    path = packed[tarnzip.Codec.LZSS]
    with tarnzip.TarnZipFile(path) as f:
        assert isinstance(f, io.BufferedIOBase)
        assert f.readable() and f.seekable() and not f.writable()
        assert (f.name, f.mode, f.closed) == (str(path), "rb", False)
        assert f.peek(1)[:1] == DATA[:1] and f.tell() == 0
        chunk = f.read1(10)
        assert 0 < len(chunk) <= 10 and chunk == DATA[:len(chunk)]
        at = len(chunk)
        buffer = bytearray(100)
        assert f.readinto(buffer) == 100 and bytes(buffer) == DATA[at:at + 100]
        at += 100
        assert f.readline() == DATA[at:DATA.index(b"\n", at) + 1]
        assert f.seek(5000) == 5000 and f.read(20) == DATA[5000:5020]
        assert f.seek(-10, io.SEEK_CUR) == 5010 and f.read(10) == DATA[5010:5020]
        assert f.seek(100) == 100 and f.read(5) == DATA[100:105]
        assert f.seek(-3, io.SEEK_END) == len(DATA) - 3 and f.read() == DATA[-3:]
        assert f.read() == b""
        with pytest.raises(io.UnsupportedOperation):
            f.write(b"x")
        with pytest.raises(io.UnsupportedOperation):
            f.fileno()
    assert f.closed
    with pytest.raises(ValueError):
        f.read()


def test_lines_and_iteration():
    lines = [b"first line\n", b"\n", b"third, " * 3000 + b"\n", b"no end"]
    container = tarnzip.compress(b"".join(lines))
    assert list(tarnzip.TarnZipFile(io.BytesIO(container))) == lines
    with tarnzip.open(io.BytesIO(container), "rt", encoding="ascii") as f:
        assert f.read() == b"".join(lines).decode()


def test_a_file_object_is_read_from_where_it_stands(packed):
    raw = packed[tarnzip.Codec.HUFFMAN].read_bytes()
    stream = io.BytesIO(b"junk" + raw)
    stream.seek(4)
    with tarnzip.TarnZipFile(stream) as f:
        assert f.read(1000) == DATA[:1000]
        f.seek(0)
        assert f.read() == DATA


def test_plain_data_is_refused_unless_allowed(folder):
    (folder / "plain").write_bytes(b"just text\n")
    with pytest.raises(tarnzip.BadContainerError):
        tarnzip.open(folder / "plain")
    with tarnzip.open(folder / "plain", allow_plain=True) as f:
        assert f.read() == b"just text\n"


def test_a_damaged_file_fails_when_its_end_is_read(folder):
    whole = tarnzip.compress(text(200_000))
    (folder / "cut.tz").write_bytes(whole[: len(whole) - 100])
    with tarnzip.open(folder / "cut.tz") as f:
        with pytest.raises(tarnzip.BadContainerError) as caught:
            f.read()
    assert caught.value.filename == str(folder / "cut.tz")


@pytest.mark.parametrize("codec", CODECS, ids=str)
def test_written_files_hold_the_tools_bytes(folder, codec):
    with tarnzip.open(folder / "out.tz", "wb", codec=codec) as f:
        assert f.writable() and not f.readable() and f.mode == "wb"
        for start in range(0, len(DATA), 777_777):
            assert f.write(memoryview(DATA)[start:start + 777_777]) == len(DATA[start:start + 777_777])
        assert f.tell() == len(DATA)
        assert "out.tz" not in leftovers(folder), "nothing under the name before close"
    (folder / "data").write_bytes(DATA)
    assert (folder / "out.tz").read_bytes() == tool_compress(folder / "data", codec)


def test_writing_to_a_file_object(folder):
    sink = io.BytesIO()
    with tarnzip.TarnZipFile(sink, "w", codec="lzss") as f:
        f.write(DATA[:500_000])
        sink_before_close = sink.getvalue()
    assert sink_before_close == b""
    assert sink.getvalue() == tarnzip.compress(DATA[:500_000], "lzss")


def test_w_replaces_and_x_refuses(folder):
    target = folder / "a.tz"
    target.write_bytes(b"old")
    with tarnzip.open(target, "w") as f:
        f.write(b"new")
    assert tarnzip.decompress(target.read_bytes()) == b"new"
    with pytest.raises(FileExistsError) as caught:
        tarnzip.open(target, "xb")
    assert isinstance(caught.value, tarnzip.Error)
    assert tarnzip.decompress(target.read_bytes()) == b"new"

    late = folder / "late.tz"
    f = tarnzip.open(late, "x")
    f.write(b"mine")
    late.write_bytes(b"someone else's")
    with pytest.raises(FileExistsError):
        f.close()
    assert late.read_bytes() == b"someone else's"
    assert leftovers(folder) == ["a.tz", "late.tz"]


class Failing(Exception):
    pass


def test_an_exception_while_writing_leaves_nothing(folder):
    with pytest.raises(Failing):
        with tarnzip.open(folder / "a.tz", "wb") as f:
            f.write(DATA)
            raise Failing()
    assert leftovers(folder) == []
    # An existing file is left as it was.
    (folder / "b.tz").write_bytes(b"kept")
    with pytest.raises(Failing):
        with tarnzip.open(folder / "b.tz", "wb") as f:
            f.write(DATA)
            raise Failing()
    assert leftovers(folder) == ["b.tz"] and (folder / "b.tz").read_bytes() == b"kept"


@pytest.mark.parametrize("codec", ["none", "lzw"])
def test_a_file_object_that_fails_part_way(codec):
    # Plain data goes straight to the file object, a container at close
    # (its header holds both sizes): either way its failure comes out.
    class Breaks(io.RawIOBase):
        def __init__(self):
            self.taken = 0

        def writable(self):
            return True

        def write(self, data):
            if self.taken > 100_000:
                raise Failing("disk gone")
            self.taken += len(data)
            return len(data)

    with pytest.raises(Failing, match="disk gone"):
        with tarnzip.TarnZipFile(Breaks(), "w", codec=codec) as f:
            for start in range(0, len(DATA), 50_000):
                f.write(DATA[start:start + 50_000])
            f.close()


def test_a_writer_never_closed_leaves_nothing(folder):
    f = tarnzip.open(folder / "a.tz", "wb")
    f.write(DATA[:1000])
    del f
    assert leftovers(folder) == []


@pytest.mark.parametrize("mode, kind", [("a", ValueError), ("rw", ValueError), ("wt", None), ("rb+", ValueError)])
def test_modes(folder, mode, kind):
    if kind is None:
        with tarnzip.open(folder / "t.tz", mode, encoding="utf-8") as f:
            f.write("text ✓\n")
        with tarnzip.open(folder / "t.tz", "rt", encoding="utf-8") as f:
            assert f.read() == "text ✓\n"
        return
    with pytest.raises(kind):
        tarnzip.open(folder / "t.tz", mode)


@pytest.mark.parametrize("name", ["str", "bytes", "PathLike"])
def test_paths_of_every_kind(folder, name):
    path = {"str": str(folder / "p.tz"), "bytes": os.fsencode(folder / "p.tz"),
            "PathLike": pathlib.Path(folder / "p.tz")}[name]
    with tarnzip.open(path, "wb") as f:
        f.write(b"data")
    with tarnzip.open(path) as f:
        assert f.name == os.fspath(path) and f.read() == b"data"


def test_a_missing_file_and_a_bad_argument(folder):
    with pytest.raises(tarnzip.NotFoundError):
        tarnzip.open(folder / "none.tz")
    with pytest.raises(TypeError):
        tarnzip.TarnZipFile(42)


def test_file_functions_and_their_options(folder):
    source = folder / "a.hst"
    source.write_bytes(DATA)
    told = []
    stats = tarnzip.compress_file(source, folder / "a.hsz", "lzss", progress=lambda done, total: told.append(done))
    assert stats == tarnzip.FileStats(tarnzip.Codec.NONE, len(DATA), len(DATA), (folder / "a.hsz").stat().st_size)
    assert told and told == sorted(told) and told[-1] == len(DATA)
    assert tarnzip.read_header(folder / "a.hsz") == tarnzip.Header(
        tarnzip.Codec.LZSS, len(DATA), stats.target_size - 16, stats.target_size)

    # An existing destination is kept unless replace, as the tool keeps it
    # without -f.
    (folder / "b.hst").write_bytes(b"there before")
    with pytest.raises(tarnzip.ExistsError) as caught:
        tarnzip.expand_file(folder / "a.hsz", folder / "b.hst")
    assert caught.value.errno == errno.EEXIST and caught.value.filename == str(folder / "b.hst")
    assert (folder / "b.hst").read_bytes() == b"there before"
    tarnzip.expand_file(folder / "a.hsz", folder / "b.hst", replace=True, threads=0)
    assert (folder / "b.hst").read_bytes() == DATA

    tarnzip.compress_file(folder / "b.hst", folder / "b.hsz", remove_source=True)
    assert leftovers(folder) == ["a.hst", "a.hsz", "b.hsz"]


def test_check_is_the_tools_test(folder):
    whole = tarnzip.compress(text(100_000), "huffman")
    cases = {"whole.tz": whole, "cut.tz": whole[:-50], "long.tz": whole + b"tail", "plain": b"plain text"}
    for name, content in cases.items():
        (folder / name).write_bytes(content)
    results = {name: tarnzip.check(folder / name) for name in cases}
    assert results["whole.tz"] and results["whole.tz"].verdict == "whole"
    assert not results["cut.tz"] and results["cut.tz"].reason
    assert results["plain"].verdict == "not_container"
    tool = json.loads(run_tool("test", "--json", *(folder / name for name in cases), check=False).stdout)
    assert tool["files"] == [results[name].to_dict(str(folder / name)) for name in cases]
    missing = tarnzip.check(folder / "none.tz")
    assert missing.verdict == "unreadable" and missing.errno == errno.ENOENT


def test_a_stream_that_cannot_seek_is_read_forward():
    class Pipe(io.RawIOBase):
        def __init__(self, data):
            self._data = io.BytesIO(data)

        def readable(self):
            return True

        def readinto(self, buffer):
            return self._data.readinto(buffer)

    with tarnzip.TarnZipFile(Pipe(tarnzip.compress(DATA[:400_000], "lzss"))) as f:
        assert f.read(1000) == DATA[:1000]
        assert f.seek(150_000) == 150_000 and f.read(10) == DATA[150_000:150_010]
        with pytest.raises(io.UnsupportedOperation):
            f.seek(0)


# Writes into a folder, in a process whose files may grow to 1 MB only, and
# tells how each failed and what the folder held after.
FILE_LIMIT_CHILD = """
import os, resource, sys
import tarnzip
folder = sys.argv[1]
source = os.path.join(folder, "big")
data = open(source, "rb").read()
resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

def plain_stream(path):
    f = tarnzip.open(path, "wb", codec="none")
    f.write(data)
    f.close()

def container_stream(path):
    with tarnzip.open(path, "wb", codec="lzw") as f:
        f.write(data)

for name, write in [("plain.tz", plain_stream), ("lzw.tz", container_stream),
                    ("file.tz", lambda path: tarnzip.compress_file(source, path, "huffman"))]:
    try:
        write(os.path.join(folder, name))
        print(name, "written")
    except tarnzip.Error as e:
        print(name, e.errno)
print(" ".join(sorted(os.listdir(folder))))
"""


def test_writes_that_fail_part_way_leave_nothing(folder):
    (folder / "big").write_bytes(noise(3 << 20))
    out = subprocess.run([sys.executable, "-c", FILE_LIMIT_CHILD, str(folder)], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [f"plain.tz {errno.EFBIG}", f"lzw.tz {errno.EFBIG}", f"file.tz {errno.EFBIG}",
                                       "big"]
