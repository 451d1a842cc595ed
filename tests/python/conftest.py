"""What the tests of the Python module share: the tool they compare with,
and data that the codecs find interesting."""
import os
import random
import subprocess

import pytest
from hypothesis import settings

import tarnzip

# Examples are drawn afresh each run; none are kept in a folder of their own.
settings.register_profile("tarnzip", database=None)
settings.load_profile("tarnzip")

TOOL = os.environ.get("TARNZIP_TOOL")
CODECS = [tarnzip.Codec.HUFFMAN, tarnzip.Codec.LZSS, tarnzip.Codec.LZW]


def run_tool(*args, check=True):
    """Runs the tarnzip tool; its completed process."""
    assert TOOL, "TARNZIP_TOOL names no tool (the tests run through CTest)"
    result = subprocess.run([TOOL, *map(os.fsdecode, args)], capture_output=True, timeout=300)
    if check:
        assert result.returncode == 0, result.stderr.decode(errors="replace")
    return result


def tool_compress(path, codec):
    """The container the tool writes for the file at path."""
    run_tool("compress", "-q", "-f", "--codec", codec.value, "-o", str(path) + ".tz", path)
    with open(str(path) + ".tz", "rb") as f:
        return f.read()


def text(size, seed=1):
    """Repetitive text: long matches, dictionary resets in LZW."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghij klmnop") for _ in range(rng.randint(2, 9))) for _ in range(300)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def noise(size, seed=2):
    """Incompressible bytes: the codecs' worst case."""
    return random.Random(seed).randbytes(size)


@pytest.fixture
def folder(tmp_path):
    return tmp_path


def leftovers(path):
    """Names in the folder other than those given by the test itself."""
    return sorted(os.listdir(path))
