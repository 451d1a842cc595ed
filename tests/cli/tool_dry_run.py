"""--dry-run of the history jobs: the lines the job then prints (the same
files written, replaced, deleted and skipped, for the same reasons, and the
same exit status), and nothing touched. Run: tool_dry_run.py TARNZIP"""
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import check, compress_file, finish, run  # noqa: E402

DATA = b"history record " * 400
MORE = DATA + b"written on after the archive was made " * 20


def today(days_back=0):
    return time.strftime("%y%m%d", time.localtime(time.time() - days_back * 86400))


def leave_temporary_file(folder, name):
    """What a killed writer left two days ago: the job removes it, its dry
    run does not."""
    path = os.path.join(folder, name + ".00001234-00000001.tarnzip-partial")
    with open(path, "wb") as f:
        f.write(b"partial")
    then = time.time() - 2 * 86400
    os.utime(path, (then, then))


def compress_folder(folder):
    """Every case of the compression job: plain only, an archive to replace,
    an archive with more data, the same data, names the job skips, a link."""
    files = {
        "0A200101.hst": DATA,
        "0A200102.hst": MORE, "0A200102.hsz": compress_file(DATA),
        "0A200103.hst": DATA, "0A200103.hsz": compress_file(MORE),
        "0A200104.hst": DATA, "0A200104.hsz": compress_file(DATA),
        "0B200105.hst": DATA,
        "0A201399.hst": DATA,
        "0A200106.HST": DATA,
        "0A%s.hst" % today(): DATA,
        "0A%s.hst" % today(1): DATA,
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    os.symlink("0A200101.hst", os.path.join(folder, "0A200107.hst"))
    leave_temporary_file(folder, "0A200101.hsz")


def expand_folder(folder):
    """Days to expand, a day whose history file is there, then a day
    without files: the job stops there."""
    files = {"0A200101.hsz": compress_file(DATA), "0B200101.hsz": compress_file(MORE),
             "0A200102.hsz": compress_file(DATA), "0A200102.hst": b"already here",
             "0A200104.hsz": compress_file(DATA)}
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    leave_temporary_file(folder, "0A200101.hst")


def damaged_folder(folder):
    """Archives that the cheap check of their header finds damaged beside
    whole ones: the dry run fails those the job fails, with the same words."""
    whole = compress_file(DATA)
    files = {"0A200101.hsz": whole, "0A200102.hsz": whole[:-5], "0A200103.hsz": whole + b"xx",
             "0A200104.hsz": whole[:8], "0A200105.hsz": whole[:8] + bytes(8) + b"abc", "0A200106.hsz": whole}
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)


def snapshot(folder):
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        info = os.lstat(path)
        content = os.readlink(path) if os.path.islink(path) else open(path, "rb").read()
        state[name] = (content, info.st_mtime_ns, info.st_mode)
    return state


# A dry run's "compress   A -> B (...)" is the job's "compressed A -> B (...)".
PLANNED = re.compile(r"^(compress|expand)(?:ed)? +(.+?) -> (\S+)")


def entries(text):
    """The lines of the files, each as the job and its dry run share it; the
    summary (the last line) left out."""
    lines = text.decode("utf-8", "replace").splitlines()
    out = []
    for line in lines:
        m = PLANNED.match(line)
        out.append(("to " + m.group(1), m.group(2), m.group(3)) if m else line)
    return out


def rehearse(kind, make, args, code):
    for jobs in (["--jobs", "1"], ["--jobs", "4"]) if kind == "compress" else ([],):
        folder = tempfile.mkdtemp(prefix="tarnzip-dry-")
        try:
            make(folder)
            line = ["history", kind, folder] + args + jobs
            before = snapshot(folder)
            dry = run(line + ["--dry-run"])
            what = "%s %s" % (kind, " ".join(jobs))
            check(snapshot(folder) == before, "%s --dry-run touched the folder" % what)
            real = run(line)
            check(not [n for n in os.listdir(folder) if n.endswith(".tarnzip-partial")],
                  "%s: the job left the temporary file" % what)
            check(dry.returncode == real.returncode == code,
                  "%s: exit %d dry, %d real, wanted %d" % (what, dry.returncode, real.returncode, code))
            summary = real.stdout.decode().splitlines()[-1:]
            check(entries(dry.stdout)[:-1] == entries(real.stdout)[:-1],
                  "%s: other lines\n  dry:  %r\n  real: %r" % (what, dry.stdout, real.stdout))
            check(dry.stderr == real.stderr, "%s: other errors\n  dry:  %r\n  real: %r" % (what, dry.stderr, real.stderr))
            check(re.match(r"^dry run: ", dry.stdout.decode().splitlines()[-1]) is not None,
                  "%s: no dry-run summary: %r (the job's: %r)" % (what, dry.stdout, summary))
            check(len(entries(real.stdout)) > 3, "%s: too few lines to compare: %r" % (what, real.stdout))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


rehearse("compress", compress_folder, ["--days", "2"], 1)
rehearse("expand", expand_folder, ["--from", "01/01/2020", "--days", "4"], 3)
rehearse("expand", damaged_folder, ["--from", "01/01/2020", "--days", "6"], 1)

sys.exit(finish("dry-run"))
