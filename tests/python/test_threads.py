"""Threads: the interpreter is free while the library works, and calls on
several threads at once give each its own right result."""
import concurrent.futures
import sys
import threading

import pytest

import tarnzip
from conftest import CODECS, noise, text

BIG = text(12_000_000, seed=5)
BIG_CONTAINER = tarnzip.compress(BIG)


@pytest.fixture
def no_switching():
    """The interpreter switches threads only when one lets the lock go: a
    call that kept it would keep every other thread waiting to its end."""
    before = sys.getswitchinterval()
    sys.setswitchinterval(100)
    yield
    sys.setswitchinterval(before)


@pytest.mark.parametrize("call", [
    lambda: tarnzip.compress(BIG),
    lambda: tarnzip.decompress(BIG_CONTAINER),
], ids=["compress", "decompress"])
def test_another_thread_runs_during_a_call(no_switching, call):
    seen_during = []
    for _ in range(3):
        started, done = threading.Event(), threading.Event()

        def work():
            started.set()
            call()
            done.set()

        worker = threading.Thread(target=work)
        worker.start()
        started.wait()
        seen_during.append(not done.is_set())
        worker.join()
    assert any(seen_during), "this thread never ran while the call was in the library"


def test_threads_at_once_each_get_their_own_result(folder):
    inputs = [(text(400_000, seed=s), codec) for s, codec in enumerate(CODECS * 2)]
    inputs.append((noise(300_000), tarnzip.Codec.LZW))
    expected = [tarnzip.compress(data, codec) for data, codec in inputs]

    def both_ways(index):
        data, codec = inputs[index]
        packed = tarnzip.compress(data, codec)
        path = folder / f"{index}.tz"
        path.write_bytes(packed)
        tarnzip.expand_file(path, folder / f"{index}.out")
        return packed, tarnzip.decompress(packed), (folder / f"{index}.out").read_bytes()

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(inputs)) as pool:
        results = list(pool.map(both_ways, range(len(inputs))))
    for (data, _), want, (packed, back, expanded) in zip(inputs, expected, results):
        assert packed == want
        assert back == data and expanded == data
