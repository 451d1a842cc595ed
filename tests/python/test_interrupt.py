"""Ctrl-C during a long call: KeyboardInterrupt within moments, through the
library's stop token, the work left unfinished and no temporary file left
behind."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import tarnzip
from conftest import noise

ARCHIVES = 12

# The child starts the call, says so on its first report, and tells how it
# ended and how far the call had come.
CHILD = textwrap.dedent("""
    import os, sys, time
    import tarnzip
    folder, call = sys.argv[1], sys.argv[2]
    source = os.path.join(folder, "big")
    seen = [0, 0]
    def progress(done, total):
        if not seen[0]:
            print("started", flush=True)
        seen[0] = done
    def on_file(result):
        if not seen[1]:
            print("started", flush=True)
        seen[1] += 1
    try:
        if call == "compress_file":
            tarnzip.compress_file(source, source + ".tz", "huffman", progress=progress)
        elif call == "check":
            tarnzip.check(source + ".whole", progress=progress)
        elif call == "verify":
            tarnzip.history.verify(folder, threads=1, on_file=on_file)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted %.3f %d %d" % (time.monotonic(), seen[0], seen[1]), flush=True)
""")


@pytest.fixture(scope="module")
def big_folder(tmp_path_factory):
    folder = tmp_path_factory.mktemp("big")
    data = noise(32 << 20, seed=9)
    (folder / "big").write_bytes(data)
    archive = tarnzip.compress(data[: 1 << 20], "huffman")
    for day in range(1, ARCHIVES + 1):
        (folder / ("0A2001%02d.hsz" % day)).write_bytes(archive)
    (folder / "big.whole").write_bytes(tarnzip.compress(data, "huffman"))
    return folder, len(data)


@pytest.mark.parametrize("call", ["compress_file", "check", "verify"])
def test_ctrl_c_stops_a_long_call(big_folder, call):
    folder, size = big_folder
    before = sorted(os.listdir(folder))
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(folder), call], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "started"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
    assert out.startswith("interrupted"), out
    stopped_at, bytes_seen, files_seen = out.split()[1:]
    # Generous: the call stops at its next block, well within this.
    assert float(stopped_at) - sent < 5
    if call == "verify":
        assert int(files_seen) < ARCHIVES
    else:
        assert int(bytes_seen) < size
    assert sorted(os.listdir(folder)) == before
