"""Without a Python interpreter the Python-driven tests do not vanish: the
tree configured with TARNZIP_PYTHON (and Python3_EXECUTABLE) naming no
program registers every test that this build runs through its interpreter,
and each of them fails saying why.
Run: python_missing.py SOURCE_DIR BUILD_DIR WORK_DIR CMAKE CTEST PYTHON"""
import json
import os
import shutil
import subprocess
import sys

SOURCE, BUILD, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
CMAKE, CTEST, PYTHON = sys.argv[4:7]
MISSING = "/nonexistent/python3"


def tests_of(build):
    listing = subprocess.run([CTEST, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                             check=True).stdout
    return {t["name"]: t.get("command", []) for t in json.loads(listing)["tests"]}


def main():
    driven = sorted(name for name, command in tests_of(BUILD).items() if command and command[0] == PYTHON)
    if not driven:
        print(f"no test of {BUILD} runs through {PYTHON}")
        return 1
    shutil.rmtree(WORK, ignore_errors=True)
    subprocess.run([CMAKE, "-S", SOURCE, "-B", WORK, "-G", "Ninja", f"-DTARNZIP_PYTHON={MISSING}",
                    f"-DPython3_EXECUTABLE={MISSING}", "-DTARNZIP_BUILD_BENCH=OFF"], capture_output=True, check=True)
    without = tests_of(WORK)
    failures = 0
    for name in driven:
        if name not in without:
            print(f"FAIL {name} is not registered without Python")
            failures += 1
            continue
        done = subprocess.run([CTEST, "--test-dir", WORK, "-R", f"^{name}$", "--output-on-failure"],
                              capture_output=True, text=True)
        if done.returncode == 0 or "no Python interpreter to run" not in done.stdout:
            print(f"FAIL {name} without Python: exit {done.returncode}\n{done.stdout}")
            failures += 1
    shutil.rmtree(WORK, ignore_errors=True)
    print(f"{len(driven) - failures} of {len(driven)} Python-driven tests fail as they should without Python")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
