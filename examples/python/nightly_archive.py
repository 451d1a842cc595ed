"""A central archive's nightly check: the status and the verification of
many plants' history folders, spread over a Dask cluster. Each task reads
one folder where it lies (a shared file system); only the results, small
picklable objects, travel back.

    python3 nightly_archive.py SCHEDULER_ADDRESS /archive/plant-*
"""
import sys

from dask.distributed import Client

from tarnzip import history


def check_folder(folder):
    """One plant: what its folder holds, and whether its archives are whole."""
    return folder, history.status(folder), history.verify(folder, threads=1)


def nightly(client, folders):
    """{folder: (Status, Verification)} for every folder, and the lines of
    the archives that are not whole."""
    futures = client.map(check_folder, folders, pure=False)
    report, problems = {}, []
    for folder, status, verification in client.gather(futures):
        report[folder] = (status, verification)
        problems += [f"{folder}: {item.archive}: {item.state.value}: {item.detail}"
                     for item in verification.problems]
    return report, problems


if __name__ == "__main__":
    with Client(sys.argv[1]) as client:
        report, problems = nightly(client, sys.argv[2:])
    print("\n".join(problems) or f"{len(report)} folders, every archive whole")
    sys.exit(1 if problems else 0)
