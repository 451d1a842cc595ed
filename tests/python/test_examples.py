"""The examples of docs/python.md, run: numpy records, folders scanned on
threads, and the nightly check on a Dask cluster of two local workers."""
import datetime
import os
import pathlib
import sys

import distributed
import numpy as np

import tarnzip
from tarnzip import history

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python"
DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"
sys.path.insert(0, str(EXAMPLES))

import history_records  # noqa: E402
import nightly_archive  # noqa: E402
import scan_folders  # noqa: E402


def test_the_docs_show_the_examples_as_they_are():
    docs = DOCS.read_text(encoding="utf-8")
    for example in ("history_records.py", "scan_folders.py", "nightly_archive.py"):
        assert "```python\n" + (EXAMPLES / example).read_text(encoding="utf-8") + "```" in docs, example


def test_records_into_numpy(tmp_path):
    table = np.zeros(5000, dtype=history_records.RECORD)
    table["time"] = np.arange(5000) * 0.5
    table["value"] = np.sin(np.arange(5000)).astype("<f4")
    table["status"] = 192
    (tmp_path / "0A250101.hst").write_bytes(table.tobytes())
    tarnzip.compress_file(tmp_path / "0A250101.hst", tmp_path / "0A250101.hsz")
    for path in ("0A250101.hsz", "0A250101.hst"):
        assert np.array_equal(history_records.records(tmp_path / path), table)


def plants(root, count):
    """count plant folders, each with a few history files and archives."""
    today = datetime.date.today()
    folders = []
    for plant in range(count):
        folder = root / f"plant-{plant}"
        folder.mkdir()
        for back in range(1, 6):
            day = today - datetime.timedelta(days=back)
            data = (b"plant %d day %d " % (plant, back)) * 3000
            stem = "%02X%s" % (plant, day.strftime("%y%m%d"))
            (folder / (stem + ".hst")).write_bytes(data)
            if back > 2:
                (folder / (stem + ".hsz")).write_bytes(tarnzip.compress(data))
        folders.append(str(folder))
    # One plant's archive went bad.
    bad = sorted(pathlib.Path(folders[-1]).glob("*.hsz"))[0]
    bad.write_bytes(bad.read_bytes()[:-20])
    return folders


def test_folders_scanned_on_threads(tmp_path):
    folders = plants(tmp_path, 6)
    scanned = scan_folders.scan(folders, days=3, threads=4)
    assert scanned == {folder: history.status(folder, forecast_days=3) for folder in folders}
    assert all(status.forecast.files == 3 for status in scanned.values())


def test_the_nightly_check_on_a_dask_cluster(tmp_path, monkeypatch):
    folders = plants(tmp_path, 5)
    # The workers are processes of their own: they import the examples and
    # the package from the same places as this one.
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([str(EXAMPLES), os.environ.get("PYTHONPATH", "")]))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                  silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout="60s") as client:
        report, problems = nightly_archive.nightly(client, folders)
        workers = client.run(lambda: os.getpid())
    assert len(workers) == 2
    assert set(report) == set(folders)
    for folder in folders:
        status, verification = report[folder]
        assert status == history.status(folder)
        assert verification.to_dict() == history.verify(folder).to_dict()
    assert len(problems) == 1 and problems[0].startswith(folders[-1] + ": ") and ": damaged: " in problems[0]


def test_the_stubs_name_every_public_name():
    import ast
    import inspect

    package = pathlib.Path(tarnzip.__file__).parent
    assert (package / "py.typed").exists()
    for module in (tarnzip, history):
        stub = ast.parse((package / (module.__name__.split(".")[-1] + ".pyi")).read_text()
                         if module is history else (package / "__init__.pyi").read_text())
        stubbed = {node.name for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
        stubbed |= {target.id for node in stub.body if isinstance(node, ast.Assign) for target in node.targets}
        assert set(module.__all__) <= stubbed, set(module.__all__) - stubbed
        for name in module.__all__:
            assert inspect.getdoc(getattr(module, name)), f"{module.__name__}.{name} has no docstring"
