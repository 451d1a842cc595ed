"""The progress line: drawn on stderr only when it is a terminal and the
work takes about a second (or with --progress), redrawn in place at most
about 10 times a second, erased when done; never with -q or off a terminal.
Checked under a pseudo-terminal. Run: tool_progress.py TARNZIP"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import TOOL, check, finish  # noqa: E402



def run_on_terminal(args, cwd, feed=None, feed_seconds=0.0):
    """Runs the tool with stderr on a pseudo-terminal; returns the exit
    status and what the terminal got. feed is written to stdin in pieces
    over feed_seconds."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([TOOL] + args, cwd=cwd, stdin=subprocess.PIPE if feed is not None else subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    received = bytearray()
    if feed is not None:
        pieces = 30
        step = max(1, len(feed) // pieces)
        for i in range(0, len(feed), step):
            proc.stdin.write(feed[i:i + step])
            proc.stdin.flush()
            time.sleep(feed_seconds / pieces)
            received += drain(master, 0)
        proc.stdin.close()
    code = proc.wait(timeout=120)
    received += drain(master, 0.2)
    os.close(master)
    return code, bytes(received)


def drain(fd, timeout):
    data = bytearray()
    while select.select([fd], [], [], timeout)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return bytes(data)


def redraws(screen):
    return [s for s in screen.split(b"\r") if s.strip()]


with tempfile.TemporaryDirectory() as folder:
    data = b"".join(b"progress sample line %d\n" % i for i in range(400000))
    with open(os.path.join(folder, "big.log"), "wb") as f:
        f.write(data)

    # Forced: a line with percent, bytes and time, erased at the end.
    code, screen = run_on_terminal(["compress", "-f", "--progress", "big.log"], folder)
    check(code == 0, "compress --progress failed")
    check(re.search(rb"\r[^\r]*big\.log +\d+% +[\d.]+ [kMG]?B of [\d.]+ MB( +[\d.]+ [kMG]?B/s)? +[\d.]+ s", screen)
          is not None, "no progress line: %r" % screen[:300])
    check(re.search(rb"\r +\r$", screen) is not None, "the line is not erased at the end: %r" % screen[-120:])

    # A file onto standard output: every redraw tells the share of the
    # file's data, not only the bytes written so far.
    code, screen = run_on_terminal(["expand", "-c", "--progress", "big.log.tz"], folder)
    check(code == 0, "expand -c --progress failed")
    drawn = [line for line in redraws(screen) if b"big.log.tz" in line]
    check(drawn and all(re.search(rb"\d+% +[\d.]+ [kMG]?B of [\d.]+ MB", line) for line in drawn),
          "a redraw without the share of the total: %r" % drawn[:4])

    # A rate appears only after half a second of work, in decimal units, so
    # the first figures are never a rate over a near-zero interval.
    code, screen = run_on_terminal(["compress", "-c", "--progress", "-"], folder, feed=data[:2000000],
                                   feed_seconds=1.5)
    check(code == 0, "compress --progress - failed")
    rated = 0
    for line in redraws(screen):
        rate = re.search(rb"([\d.]+) ([kMG]?B)/s +([\d.]+) s", line)
        if rate:
            rated += 1
            check(float(rate.group(3)) >= 0.5, "a rate after %s s: %r" % (rate.group(3), line))
            check(float(rate.group(1)) < 1000, "a rate not in its unit: %r" % line)
        else:
            check(b"/s" not in line, "a rate in another form: %r" % line)
    check(rated > 0, "no rate shown in 1.5 s: %r" % screen[:300])

    # Ctrl-C while the line is shown: the tool erases it as it ends.
    master, slave = pty.openpty()
    proc = subprocess.Popen([TOOL, "compress", "-c", "--progress", "-"], cwd=folder, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    screen = b""
    deadline = time.time() + 20
    offset = 0
    while b"reading standard input" not in screen and time.time() < deadline:
        proc.stdin.write(data[offset:offset + 262144])
        proc.stdin.flush()
        offset = (offset + 262144) % (len(data) - 262144)
        screen += drain(master, 0.05)
    proc.send_signal(signal.SIGINT)
    code = proc.wait(timeout=30)
    screen += drain(master, 0.2)
    os.close(master)
    proc.stdin.close()
    check(code == 130, "Ctrl-C: exit %s" % code)
    check(re.search(rb"\r +\r$", screen) is not None, "the line stays after Ctrl-C: %r" % screen[-120:])

    # Short work on a terminal: no line at all.
    code, screen = run_on_terminal(["expand", "-f", "big.log.tz"], folder)
    check(code == 0 and b"\r" not in screen, "a short job drew a progress line: %r" % screen[:200])

    # -q wins over the terminal, and off a terminal nothing is drawn.
    code, screen = run_on_terminal(["test", "-q", "big.log.tz"], folder)
    check(code == 0 and screen == b"", "-q printed on the terminal: %r" % screen[:200])
    off = subprocess.run([TOOL, "compress", "-f", "big.log"], cwd=folder, capture_output=True)
    check(b"\r" not in off.stderr, "a progress line off a terminal")

    # Work that takes more than a second on a terminal shows the line on its
    # own, redrawn at most about 10 times a second.
    start = time.time()
    code, screen = run_on_terminal(["compress", "-c", "-"], folder, feed=data[:3000000], feed_seconds=2.5)
    seconds = time.time() - start
    lines = redraws(screen)
    check(code == 0, "compress - failed")
    check(any(b"reading standard input" in line for line in lines), "no line for slow work: %r" % screen[:300])
    check(len(lines) <= 12 * seconds, "%d redraws in %.1f s" % (len(lines), seconds))

    # History jobs: files done of files, and bytes.
    hist = os.path.join(folder, "h")
    os.mkdir(hist)
    for day in range(1, 4):
        with open(os.path.join(hist, "0A2001%02d.hst" % day), "wb") as f:
            f.write(data[:100000])
    code, screen = run_on_terminal(["history", "compress", "h", "--days", "1", "--progress", "-j", "1"], folder)
    check(code == 0, "history compress --progress failed")
    check(re.search(rb"history compress +\d of 3 files +[\d.]+ [kMG]?B", screen) is not None,
          "no history progress: %r" % screen[:300])


    # history verify: archives done of archives; never with -q.
    code, screen = run_on_terminal(["history", "verify", "h", "--progress", "-j", "2"], folder)
    check(code == 0, "history verify --progress failed")
    check(re.search(rb"history verify +\d of 3 files +[\d.]+ [kMG]?B", screen) is not None,
          "no verify progress: %r" % screen[:300])
    code, screen = run_on_terminal(["history", "verify", "-q", "h", "--progress"], folder)
    check(code == 0 and screen == b"", "verify -q printed on the terminal: %r" % screen[:200])

sys.exit(finish("progress"))
