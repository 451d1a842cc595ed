"""The Python module beside the C++ library on the same file: compress,
decompress and a TarnZipFile read in 1 MB pieces, each timed the same way
(the data in memory first, the operation alone timed), the two alternating
REPS times. Prints "name: value" lines, as bench/run does.

    python_bench.py FILE REPS API_BENCH
"""
import statistics
import subprocess
import sys
import time

import tarnzip

GOAL = 0.9
# The goal is judged on inputs of at least this size; smaller ones (--quick)
# show that the script works.
GOAL_BYTES = 64 << 20
PIECE = 1 << 20


def cpp(api_bench, op, path):
    out = subprocess.run([api_bench, op, path], check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1])


def python(op, data, container, path):
    if op == "compress":
        start = time.perf_counter()
        tarnzip.compress(data)
        return time.perf_counter() - start
    if op == "decompress":
        start = time.perf_counter()
        tarnzip.decompress(container)
        return time.perf_counter() - start
    start = time.perf_counter()
    with tarnzip.open(path) as f:
        while f.read(PIECE):
            pass
    return time.perf_counter() - start


def main():
    source, reps, api_bench = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        data = f.read()
    container_path = source + ".tz"
    container = tarnzip.compress(data)
    with open(container_path, "wb") as f:
        f.write(container)
    print(f"python.input.bytes: {len(data)}")
    print(f"python.interpreter: {sys.executable} {sys.version.split()[0]}")
    for op in ("compress", "decompress", "read"):
        cpp_path = source if op == "compress" else container_path
        ours, theirs = [], []
        for _ in range(reps):
            seconds, size = cpp(api_bench, op, cpp_path)
            assert size == len(data), (op, size)
            theirs.append(seconds)
            ours.append(python(op, data, container, container_path))
        py_mbps = len(data) / statistics.median(ours) / 1e6
        cpp_mbps = len(data) / statistics.median(theirs) / 1e6
        ratios = sorted(t / o for o, t in zip(ours, theirs))
        ratio = py_mbps / cpp_mbps
        print(f"python.{op}.mbps: {py_mbps:.1f}")
        print(f"python.{op}.cpp.mbps: {cpp_mbps:.1f}")
        print(f"python.{op}.ratio: {ratio:.3f}")
        print(f"python.{op}.ratio.range: {ratios[0]:.3f}-{ratios[-1]:.3f}")
        if len(data) < GOAL_BYTES:
            verdict = "not judged (below 64 MiB)"
        else:
            verdict = "met" if ratio >= GOAL else "missed"
        print(f"target.python.{op}-0.9x-cpp: {verdict}")


if __name__ == "__main__":
    main()
