"""What compress and expand may replace or delete: a destination taken at
any moment stays without -f; --rm removes only a source that passed the check
of tarnzip test and is still the file read; one file under two names is
refused. Races are met at held operations (TARNZIP_TEST_HOLD), not by sleeps.
Run: tool_safe_dest.py TARNZIP"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import ABSENT, TOOL, Case, Container, check, compress_file, finish, run_cases, walk  # noqa: E402

A = b"first file\n" * 3000
B = bytes(range(256)) * 40
LZW_A = compress_file(A)


def with_header(container, at, delta):
    """The container with the 32-bit size at byte at (8: data, 12: payload) changed by delta."""
    data = bytearray(container)
    struct.pack_into("<I", data, at, struct.unpack_from("<I", data, at)[0] + delta)
    return bytes(data)


# Each yields its declared data in full: only the check tells it from a whole one.
DAMAGED = [
    ("trailing bytes", LZW_A + b"\x01\x02\x03", r"payload continues past the declared size \(3 bytes more\)"),
    ("data size too small", with_header(LZW_A, 8, -1), r"the data continues past the declared \d+ bytes \(no end code there\)"),
    ("payload size too large", with_header(LZW_A, 12, 1), r"ends 1 byte early"),
]


def fifo(name):
    return lambda folder: os.mkfifo(os.path.join(folder, name))


def hard_link(folder):
    os.link(os.path.join(folder, "a"), os.path.join(folder, "same"))


def folder_link(folder):
    os.symlink(".", os.path.join(folder, "here"))


def tree_specials(folder):
    os.symlink("a.log", os.path.join(folder, "tree", "link.log"))
    os.mkfifo(os.path.join(folder, "tree", "pipe"))


CASES = []
for what, bad, reason in DAMAGED:
    CASES.append(Case("--rm keeps a container with %s" % what, {"bad.tz": bad}, ["expand", "--rm", "bad.tz"], 1,
                      err=r"bad\.tz: %s; written to \S+, the source is kept" % reason))
    # Wrapped as it is, every byte is in the result: nothing is lost.
    CASES.append(Case("compress -f --rm wraps a container with %s, and removes it" % what, {"bad.tz": bad},
                      ["compress", "-f", "--rm", "-o", "new.tz", "bad.tz"], 0,
                      after={"bad.tz": ABSENT, "new.tz": Container(bad)}))
CASES += [
    Case("--rm removes a whole container", {"a.tz": LZW_A}, ["expand", "--rm", "a.tz"], 0,
         after={"a.tz": ABSENT, "a": A}),
    # One file under two names: refused before anything is written, -f or not.
    Case("the same name", {"q": A}, ["expand", "-f", "--rm", "-o", "q", "q"], 1,
         err=r"q and q are the same file; nothing was done"),
    Case("./a is a", {"a": A}, ["compress", "-f", "--rm", "-o", "./a", "a"], 1, err=r"a and \./a are the same file"),
    Case("./a is a, without -f", {"a": A}, ["compress", "-o", "./a", "a"], 1, err=r"a and \./a are the same file"),
    Case("a hard link", {"a": A}, ["compress", "-f", "--rm", "-o", "same", "a"], 1, err=r"a and same are the same file",
         setup=hard_link),
    Case("through a linked folder", {"a.tz": LZW_A}, ["expand", "-f", "--rm", "-o", "here/a.tz", "a.tz"], 1,
         err=r"a\.tz and here/a\.tz are the same file", setup=folder_link),
    Case("a link to the destination replaced as a name", {"a": A}, ["compress", "-f", "-o", "l", "a"], 0,
         after={"l": Container(A)}, setup=lambda f: os.symlink("a", os.path.join(f, "l"))),
    # Refusals in their own words.
    Case("a pipe is no regular file", {}, ["compress", "p"], 1, err=r"\Atarnzip: p: not a regular file\n\Z",
         setup=fifo("p")),
    Case("-o names a folder", {"a": A}, ["compress", "-o", "d", "a"], 1,
         err=r"\Atarnzip: d: is a folder, not a file to write\n\Z", setup=lambda f: os.mkdir(os.path.join(f, "d"))),
    Case("-f -o names a folder", {"a.tz": LZW_A}, ["expand", "-f", "-o", "d", "a.tz"], 1,
         err=r"\Atarnzip: d: is a folder, not a file to write\n\Z", setup=lambda f: os.mkdir(os.path.join(f, "d"))),
    Case("-r -v names what it skips", {"tree/a.log": A}, ["compress", "-rv", "tree"], 0,
         after={"tree/a.log.tz": Container(A)},
         out=r"skipped tree/link\.log: a link \(links are not followed\)\n.*skipped tree/pipe: not a regular file\n",
         setup=tree_specials),
]
for args in (["compress", "-o", "", "a"], ["expand", "--output=", "a.tz"], ["expand", "--threads", "", "a.tz"],
             ["expand", "-T", "", "a.tz"], ["compress", "--codec", "", "a"]):
    CASES.append(Case("an empty value: %r" % args, {"a": A, "a.tz": LZW_A}, args, 2,
                      err=r"needs a value \(an empty one was given\)"))


def start(args, folder, hold, flag):
    env = dict(os.environ, TARNZIP_TEST_HOLD="%s,%s" % (hold, flag))
    return subprocess.Popen([TOOL] + args, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def wait_held(proc, flag):
    """TRUE once the tool holds at its operation (it made the flag)."""
    deadline = time.time() + 60
    while not os.path.exists(flag) and proc.poll() is None and time.time() < deadline:
        time.sleep(0.002)
    return os.path.exists(flag)


def held_run(files, args, hold, meddle):
    """Runs the tool held at the operation hold ("rename,1"), lets meddle
    work on the folder there, and returns (exit, stderr, folder's files)."""
    folder = tempfile.mkdtemp(prefix="tarnzip-race-")
    flag = folder + ".held"
    try:
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        proc = start(args, folder, hold, flag)
        held = wait_held(proc, flag)
        if held:
            meddle(folder)
            os.remove(flag)
        out, err = proc.communicate(timeout=120)
        check(held, "%s: held at %s" % (" ".join(args), hold))
        left = {}
        for name in walk(folder):
            with open(os.path.join(folder, name), "rb") as f:
                left[name] = f.read()
        return proc.returncode, err.decode("utf-8", "replace"), left
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if os.path.exists(flag):
            os.remove(flag)


def put(name, content):
    def meddle(folder):
        with open(os.path.join(folder, "new"), "wb") as f:
            f.write(content)
        os.replace(os.path.join(folder, "new"), os.path.join(folder, name))
    return meddle


# A destination made at the moment of the move: kept, the source too.
for args, source, target, data in ((["compress", "--rm", "a"], "a", "a.tz", A),
                                   (["expand", "--rm", "a.tz"], "a.tz", "a", LZW_A)):
    code, err, left = held_run({source: data}, args, "rename,1", put(target, b"theirs"))
    name = " ".join(args)
    check(code == 1, "%s: exit %d at a destination made during the run" % (name, code))
    check("%s: exists; not replaced (it appeared while %s was" % (target, source) in err and "is kept" in err,
          "%s: says what happened: %r" % (name, err))
    check(left == {source: data, target: b"theirs"}, "%s: both kept, nothing else: %r" % (name, sorted(left)))

# history expand: a history file made while its archive is expanded is
# left as one that was there before (a skip), on one thread or several.
HST = b"history record " * 500
for jobs in ("1", "2"):
    args = ["history", "expand", ".", "--from", "01/01/2020", "--days", "1", "--jobs", jobs]
    code, err, left = held_run({"0A200101.hsz": compress_file(HST)}, args, "rename,1", put("0A200101.hst", b"host"))
    check(code == 0 and left.get("0A200101.hst") == b"host" and len(left) == 2,
          "history expand -j %s: exit %d, the host's file kept: %r %r" % (jobs, code, sorted(left), err))

# Two runs for one destination, in both orders: the second to arrive at
# the move keeps its source, and the first one's container stays.
for held_first in (True, False):
    folder = tempfile.mkdtemp(prefix="tarnzip-race-")
    flag = folder + ".held"
    try:
        for name, content in (("a", A), ("b", B)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        runs = [["compress", "-q", "--rm", "a"], ["compress", "-q", "--rm", "-o", "a.tz", "b"]]
        held_args, free_args = runs if held_first else runs[::-1]
        held = start(held_args, folder, "rename,1", flag)
        check(wait_held(held, flag), "race: the first run held")
        free = subprocess.run([TOOL] + free_args, cwd=folder, capture_output=True)
        if os.path.exists(flag):
            os.remove(flag)
        held.communicate(timeout=120)
        winner, loser = ("b", "a") if held_first else ("a", "b")
        check(free.returncode == 0 and held.returncode == 1,
              "race (%s held): exits %d and %d" % (held_args[-1], free.returncode, held.returncode))
        with open(os.path.join(folder, "a.tz"), "rb") as f:
            check(Container({"a": A, "b": B}[winner]).matches(f.read()), "race: a.tz holds %s" % winner)
        check(not os.path.exists(os.path.join(folder, winner)), "race: %s removed" % winner)
        with open(os.path.join(folder, loser), "rb") as f:
            check(f.read() == {"a": A, "b": B}[loser], "race: %s kept whole" % loser)
        check(sorted(walk(folder)) == sorted(["a.tz", loser]), "race: nothing else left: %r" % sorted(walk(folder)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if os.path.exists(flag):
            os.remove(flag)

# Another file takes the source's name after it was read: before it is set
# aside (the second move), or before what was set aside is deleted.
for hold, code, words in (("rename,2", 1, "another file took this name after it was read"), ("delete,1", 0, "")):
    c, err, left = held_run({"a": A}, ["compress", "-q", "--rm", "a"], hold, put("a", b"theirs"))
    check(c == code and words in err, "--rm, a new a at %s: exit %d, %r" % (hold, c, err))
    check(left.get("a") == b"theirs", "--rm, a new a at %s: it is kept" % hold)
    check(Container(A).matches(left.get("a.tz", b"")) and len(left) == 2, "--rm at %s: a.tz whole, nothing else" % hold)

# The source is opened once: a file put under its name once it is open is
# neither read nor removed (open 2 is the temporary file's).
WRAP = compress_file(B)
for args, source, target, data, inner in ((["compress", "--rm", "a"], "a", "a.tz", A, A),
                                          (["expand", "--rm", "a.tz"], "a.tz", "a", LZW_A, A),
                                          (["compress", "-f", "--rm", "b.tz"], "b.tz", "b.tz.tz", WRAP, WRAP)):
    c, err, left = held_run({source: data}, args, "open,2", put(source, b"theirs"))
    name = " ".join(args)
    check(c == 1 and "another file took this name after it was read" in err, "%s: exit %d, %r" % (name, c, err))
    written = left.get(target, b"")
    check((Container(inner).matches(written) if target.endswith(".tz") else written == inner)
          and left.get(source) == b"theirs" and len(left) == 2,
          "%s: the file opened is the one written, the new one kept: %r" % (name, sorted(left)))

# The source grown after it was read: it says so, and keeps it.
def grow(folder):
    with open(os.path.join(folder, "a"), "ab") as f:
        f.write(b"more")


c, err, left = held_run({"a": A}, ["compress", "-q", "--rm", "a"], "rename,1", grow)
check(c == 1 and "a: changed while it was read" in err and left.get("a") == A + b"more",
      "--rm of a grown source: exit %d, %r" % (c, err))

failed = run_cases(CASES)
sys.exit(finish("safe destination") or failed)
