"""A script reads back the bytes of every name that `list --json` and
`history status --json` write: UTF-8 as it is, any other byte as the lone
surrogate U+DC80..U+DCFF (Python's os.fsdecode form), so that the byte E9
and the text \\xE9 stay apart. Run: tool_json_names.py TARNZIP"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import run  # noqa: E402

failures = []
checks = []


def check(condition, what):
    checks.append(what)
    if not condition:
        failures.append(what)


def name_bytes(text):
    return text.encode("utf-8", "surrogateescape")


# Each a history name of group 0A, dated in 2015, 12 characters as the
# system counts them once decoded.
NAMES = [b"0A15\xe9301.hst", b"0A\\xE9301.hst", b"0A15\xc3\xa9301.hst", b"0A15\xed\xb3\xa9.hst",
         b"0A15\x01\"31.hst", b"0A150301.hst"]

with tempfile.TemporaryDirectory() as folder:
    root = os.fsencode(folder)
    paths = []
    for name in NAMES:
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(b"plain data")
        paths.append(path)

    listed = run(["list", "--json"] + paths)
    check(listed.returncode == 0, "list --json exits with 0: %r" % listed.stderr)
    files = json.loads(listed.stdout)["files"]
    got = [name_bytes(entry["name"]) for entry in files]
    check(got == paths, "list --json gives back every name's bytes: %r" % got)
    check(len(set(entry["name"] for entry in files)) == len(NAMES), "list --json writes no two names alike")

    status = run(["history", "status", "--json", folder], env={"TARNZIP_TEST_NOW": "1426680000"})
    check(status.returncode == 0, "history status --json exits with 0: %r" % status.stderr)
    document = json.loads(status.stdout)
    written = set()
    for day in document["days"]:
        for key in ("plain_name", "compressed_name"):
            if day[key] is not None:
                written.add(name_bytes(day[key]))
    for odd in document["odd_names"]:
        written.add(name_bytes(odd["name"]))
    check(written == set(NAMES), "history status --json gives back every name's bytes: %r" % sorted(written))
    check(name_bytes(document["folder"]) == root, "history status --json gives back the folder's bytes")

for failure in failures:
    print("FAIL: " + failure)
print("%d passed, %d failed" % (len(checks) - len(failures), len(failures)))
sys.exit(1 if failures else 0)
