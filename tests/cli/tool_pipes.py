"""Pipes: round trips through standard input and output give the bytes of
the file path for every codec; compressing to a pipe spools in $TMPDIR and
leaves nothing there; compressed data never goes to a terminal.
Run: tool_pipes.py TARNZIP"""
import os
import pty
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import TOOL, check, compress_file, finish, run  # noqa: E402



def noise(n, seed):
    out = bytearray()
    x = seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


SAMPLES = {
    "empty": b"",
    "text": b"".join(b"line %d of the log\n" % i for i in range(20000)),
    "noise": noise(70000, 3),
    "one byte": b"\x00",
}

with tempfile.TemporaryDirectory() as spool_folder:
    env = {"TMPDIR": spool_folder}
    for codec in ("lzw", "lzss", "huffman"):
        for name, data in SAMPLES.items():
            what = "%s, %s" % (codec, name)
            reference = compress_file(data, codec)
            piped = run(["compress", "--codec", codec, "-"], stdin=data, env=env)
            check(piped.returncode == 0 and piped.stdout == reference, what + ": cat | compress - differs")
            implied = run(["compress", "--codec", codec], stdin=data, env=env)
            check(implied.returncode == 0 and implied.stdout == reference, what + ": no FILE is not stdin")
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "x.hst")
                with open(path, "wb") as f:
                    f.write(data)
                to_stdout = run(["compress", "-c", "--codec", codec, path], env=env)
                check(to_stdout.stdout == reference, what + ": compress -c FILE differs")
                check(os.path.exists(path) and not os.path.exists(os.path.join(folder, "x.hsz")),
                      what + ": -c wrote or removed a file")
                with open(os.path.join(folder, "x.hsz"), "wb") as f:
                    f.write(reference)
                expanded = run(["expand", "-c", os.path.join(folder, "x.hsz")])
                check(expanded.returncode == 0 and expanded.stdout == data, what + ": expand -c FILE differs")
            from_pipe = run(["expand", "-"], stdin=reference, env=env)
            check(from_pipe.returncode == 0 and from_pipe.stdout == data, what + ": cat | expand - differs")
            into_file = run(["compress", "--codec", codec, "-", "-o", "out.tz"], stdin=data, env=env, cwd=spool_folder)
            out_path = os.path.join(spool_folder, "out.tz")
            with open(out_path, "rb") as f:
                check(into_file.returncode == 0 and f.read() == reference, what + ": stdin into -o FILE differs")
            os.remove(out_path)
    check(os.listdir(spool_folder) == [], "the spool left files: %s" % os.listdir(spool_folder))

    # A damaged container from a pipe is refused with the reason, not expanded.
    cut = compress_file(SAMPLES["text"])[:-9]
    damaged = run(["expand", "-"], stdin=cut, env=env)
    check(damaged.returncode == 1 and b"ends 9 bytes early" in damaged.stderr, "damaged stdin: %r" % damaged.stderr)
    plain = run(["expand", "-"], stdin=b"plain", env=env)
    check(plain.returncode == 1 and b"not a TarnZip container" in plain.stderr, "plain stdin is expanded")

    # The spool keeps the input out of memory: 64 MiB through compress -c -
    # while the tool's peak memory stays far below that. The input and the
    # output stay on disk, so the test's own memory does not count.
    with tempfile.TemporaryDirectory() as folder:
        big_path, out_path = os.path.join(folder, "big"), os.path.join(folder, "big.tz")
        with open(big_path, "wb") as f:
            for _ in range(960):
                f.write(SAMPLES["noise"])
        with open(big_path, "rb") as source, open(out_path, "wb") as sink:
            proc = subprocess.run([TOOL, "compress", "-"], stdin=source, stdout=sink, env=dict(os.environ, **env))
        peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        with open(out_path, "rb") as f:
            check(proc.returncode == 0 and f.read(8) == b"**++LZW ", "64 MiB through a pipe failed")
        check(peak_kib < 40 * 1024, "peak memory %d KiB for a 64 MiB input" % peak_kib)
        check(os.listdir(spool_folder) == [], "the spool of a large input stays")

# Compressed data is never written to a terminal, unless -f.
master, slave = pty.openpty()
refused = subprocess.run([TOOL, "compress", "-"], input=b"data", stdout=slave, stderr=subprocess.PIPE, timeout=60)
check(refused.returncode == 1 and b"not written to a terminal" in refused.stderr, "compressed data to a terminal")
forced = subprocess.run([TOOL, "compress", "-f", "-"], input=b"data", stdout=slave, stderr=subprocess.PIPE, timeout=60)
check(forced.returncode == 0, "-f does not force compressed data to a terminal")
os.close(master)
os.close(slave)
# compress -f -c of a container writes its bytes as they are.
with tempfile.TemporaryDirectory() as folder:
    for codec in ("lzw", "lzss", "huffman"):
        inner = compress_file(b"wrapped " * 999, codec)
        path = os.path.join(folder, "x.tz")
        with open(path, "wb") as f:
            f.write(inner)
        for args, stdin in ((["-c", path], None), (["-"], inner), (["-", "-o", os.path.join(folder, "y.tz")], inner)):
            what = "%s: compress -f %s" % (codec, " ".join(args))
            wrapped = run(["compress", "-f"] + args, stdin=stdin)
            if "-o" in args:
                with open(args[-1], "rb") as f:
                    wrapped.stdout = f.read()
            check(wrapped.returncode == 0 and wrapped.stdout[:4] == b"**++", what + " fails")
            back = run(["expand", "-"], stdin=wrapped.stdout)
            check(back.returncode == 0 and back.stdout == inner, what + " does not give the container back")

sys.exit(finish("pipe"))
