"""A compressed history file's records as a numpy array.

The record layout is the host's, not TarnZip's: give the dtype that your
host writes. The one below (a time in seconds, a value, a status word) is
only an example.

    python3 history_records.py 0A250101.hsz
"""
import sys

import numpy as np

import tarnzip

# The host's record layout: here 8 + 4 + 2 + 2 bytes, little-endian.
RECORD = np.dtype([("time", "<f8"), ("value", "<f4"), ("status", "<u2"), ("spare", "<u2")])


def records(path, dtype=RECORD):
    """The records of a history file, compressed (.hsz) or plain (.hst)."""
    with tarnzip.open(path, allow_plain=True) as f:
        data = f.read()
    whole = len(data) - len(data) % dtype.itemsize
    # np.frombuffer makes no copy: the array is a view of the bytes read.
    return np.frombuffer(data, dtype=dtype, count=whole // dtype.itemsize)


if __name__ == "__main__":
    table = records(sys.argv[1])
    print(f"{len(table)} records; value from {table['value'].min()} to {table['value'].max()}")
