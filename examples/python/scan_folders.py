"""Many plants' history folders scanned at once, one thread each: the
library lets the interpreter go while it reads a folder, so the threads
really run side by side.

    python3 scan_folders.py /archive/plant-*
"""
import concurrent.futures
import sys

from tarnzip import history


def scan(folders, days=30, threads=8):
    """{folder: Status}, each with tonight's job for days forecast."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
        futures = {pool.submit(history.status, folder, forecast_days=days): folder for folder in folders}
        return {futures[done]: done.result() for done in concurrent.futures.as_completed(futures)}


if __name__ == "__main__":
    for folder, status in sorted(scan(sys.argv[1:]).items()):
        totals = status.totals
        print(f"{folder}: {totals.plain_files} history files, {totals.compressed_files} archives, "
              f"{status.forecast.files} to compress tonight")
