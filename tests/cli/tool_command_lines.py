"""The tool's command lines: operands, options, exit codes, what is written
and what is left. Run: tool_command_lines.py TARNZIP"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import ABSENT, Case, Container, compress_file, run_cases  # noqa: E402

A = b"first file\n" * 300
B = bytes(range(256)) * 40
LZW_A = compress_file(A)
LZW_B = compress_file(B)
HST = b"history record " * 500
HSZ = compress_file(HST)
# Bytes without repeats: a dictionary reset every ~50 KB, several runs.
def noise(count):
    state, out = 1, bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(state >> 16 & 0xFF)
    return bytes(out)


NOISE = noise(300000)
LZW_NOISE = compress_file(NOISE)


def make_link(folder):
    os.symlink("a.log", os.path.join(folder, "tree", "link.log"))


# compress -f wraps a container's bytes as they are, whatever its codec:
# expanding the result gives the container back, byte for byte.
WRAPPED = []
for inner in ("lzw", "lzss", "huffman"):
    X = compress_file(A, inner)
    for outer in ("lzw", "huffman"):
        WRAPPED.append(Case("compress -f of a %s container, as %s" % (inner, outer), {"a.tz": X},
                            ["compress", "-f", "--codec", outer, "a.tz"], 0,
                            after={"a.tz": X, "a.tz.tz": Container(X, outer)}))
    WRAPPED.append(Case("compress -f -o of a %s container" % inner, {"a.tz": X}, ["compress", "-f", "-o", "b", "a.tz"],
                        0, after={"a.tz": X, "b": Container(X, "lzw")}))
    WRAPPED.append(Case("compress refuses a %s container" % inner, {"a.tz": X}, ["compress", "a.tz"], 1,
                        after={"a.tz": X, "a.tz.tz": ABSENT}, err=r"a\.tz: already a TarnZip container"))
# --rm removes a container wrapped as it is, damaged or not: the result
# holds every one of its bytes.
WRAPPED.append(Case("compress -f --rm removes the wrapped container", {"a.tz": LZW_A},
                    ["compress", "-f", "--rm", "a.tz"], 0, after={"a.tz": ABSENT, "a.tz.tz": Container(LZW_A)}))
WRAPPED.append(Case("compress -f --rm of a cut container", {"a.tz": LZW_A[:-9]}, ["compress", "-f", "--rm", "a.tz"], 0,
                    after={"a.tz": ABSENT, "a.tz.tz": Container(LZW_A[:-9])}))

CASES = WRAPPED + [
    # Several files per call, each to its derived name; sources kept.
    Case("two files, two containers", {"a.log": A, "b.log": B}, ["compress", "a.log", "b.log"], 0,
         after={"a.log.tz": Container(A), "b.log.tz": Container(B)},
         out=r"^compressed a\.log -> a\.log\.tz .*\ncompressed b\.log -> b\.log\.tz "),
    Case("two containers, two files", {"a.log.tz": LZW_A, "0A200101.hsz": HSZ}, ["expand", "a.log.tz", "0A200101.hsz"],
         0, after={"a.log": A, "0A200101.hst": HST}),
    Case("history names change extension", {"0A200101.hst": HST}, ["compress", "-q", "0A200101.hst"], 0,
         after={"0A200101.hsz": Container(HST)}, out=r"\A\Z"),
    Case("a failing file does not stop the others", {"b.log": B}, ["compress", "missing.log", "b.log"], 1,
         after={"b.log.tz": Container(B)}, err=r"missing\.log: Couldn't open file! \(No such file"),
    # The shell expands patterns: a * that reaches the tool is part of a name.
    Case("a * in a name is literal", {"a*b.log": A, "ab.log": B}, ["compress", "a*b.log", "*.log"], 1,
         after={"a*b.log.tz": Container(A), "ab.log.tz": ABSENT},
         err=r"\A[^\n]*'\*\.log': Couldn't open file! \(No such file[^\n]*\n\Z"),
    Case("expanded file without .tz gains .out", {"data.bin": LZW_B}, ["expand", "data.bin"], 0,
         after={"data.bin.out": B}),
    Case("expand on three threads", {"n.tz": LZW_NOISE}, ["expand", "--threads", "3", "n.tz"], 0, after={"n": NOISE}),
    Case("expand: --threads 0", {"n.tz": LZW_NOISE}, ["expand", "-T", "0", "n.tz"], 2, after={"n": ABSENT},
         err=r"--threads must be"),
    # -o, with one input only.
    Case("-o names the output", {"a.log": A}, ["compress", "a.log", "-o", "out.x"], 0,
         after={"out.x": Container(A), "a.log.tz": ABSENT}),
    Case("-o with two inputs is a usage error", {"a.log": A, "b.log": B}, ["compress", "-o", "out", "a.log", "b.log"],
         2, after={"out": ABSENT, "a.log.tz": ABSENT}, err=r"one FILE only"),
    Case("-o and -c together", {"a.log": A}, ["compress", "-c", "-o", "x", "a.log"], 2),
    # An existing destination is never replaced without -f.
    Case("existing destination kept", {"a.log": A, "a.log.tz": b"mine"}, ["compress", "a.log"], 1,
         after={"a.log.tz": b"mine"}, err=r"a\.log\.tz: exists; not replaced \(use -f"),
    Case("-f replaces it", {"a.log": A, "a.log.tz": b"mine"}, ["compress", "-f", "a.log"], 0,
         after={"a.log.tz": Container(A)}),
    # Sources kept by default; --rm removes them once the output is whole; -k is accepted.
    Case("--rm removes the source", {"a.log": A}, ["compress", "--rm", "a.log"], 0,
         after={"a.log": ABSENT, "a.log.tz": Container(A)}),
    Case("--rm on expand", {"a.log.tz": LZW_A}, ["expand", "--rm", "a.log.tz"], 0,
         after={"a.log.tz": ABSENT, "a.log": A}),
    Case("--rm keeps a source whose output failed", {"a.log": A, "a.log.tz": b"mine"}, ["compress", "--rm", "a.log"],
         1, after={"a.log.tz": b"mine"}),
    Case("-k is a no-op", {"a.log": A}, ["compress", "-k", "a.log"], 0, after={"a.log.tz": Container(A)}),
    Case("--rm with -c is a usage error", {"a.log": A}, ["compress", "--rm", "-c", "a.log"], 2),
    # Combined short options and "--".
    Case("-fq combined", {"a.log": A, "a.log.tz": b"x"}, ["compress", "-fq", "a.log"], 0,
         after={"a.log.tz": Container(A)}, out=r"\A\Z"),
    Case("-kv combined adds the speed", {"a.log": A}, ["compress", "-kv", "a.log"], 0,
         after={"a.log.tz": Container(A)}, out=r"MB/s"),
    Case("-- ends the options", {"-dash.log": A}, ["compress", "-q", "--", "-dash.log"], 0,
         after={"-dash.log.tz": Container(A)}),
    Case("an unknown option is a usage error", {"a.log": A}, ["compress", "--frobnicate", "a.log"], 2,
         after={"a.log.tz": ABSENT}, err=r"usage: tarnzip compress"),
    # Levels: a usage error with the reason, nothing written, whatever the
    # other operands; a number after "--" is a file, and a number as an
    # option's value is that option's to judge.
    *[Case("level %s is a usage error" % " ".join(args), {"a.log": A}, ["compress"] + args + ["a.log"], 2,
           after={"a.log.tz": ABSENT}, err=r"%s: no such option \(the format has a single encoding" % args[0])
      for args in (["-9"], ["-1"], ["-99"], ["--fast"], ["--best"], ["-1", "-k"])],
    Case("expand -9 is a usage error too", {"a.log.tz": LZW_A}, ["expand", "-9", "a.log.tz"], 2,
         after={"a.log": ABSENT}),
    Case("a number after -- is a file", {"-9": A}, ["compress", "-q", "--", "-9"], 0, after={"-9.tz": Container(A)}),
    Case("a number as -o's value is a name", {"a.log": A}, ["compress", "-o", "-1", "a.log"], 0,
         after={"-1": Container(A)}),
    Case("--codec has no short form", {"a.log": A}, ["compress", "--codec", "huffman", "a.log"], 0,
         after={"a.log.tz": Container(A, "huffman")}),
    Case("an unknown codec", {"a.log": A}, ["compress", "--codec", "zip", "a.log"], 2, after={"a.log.tz": ABSENT}),
    # Containers are not compressed again, plain files not expanded, unless -f.
    Case("compress refuses a container", {"a.tz": LZW_A}, ["compress", "a.tz"], 1, after={"a.tz.tz": ABSENT},
         err=r"a\.tz: already a TarnZip container"),
    Case("expand refuses a plain file", {"plain.hsz": HST}, ["expand", "plain.hsz"], 1, after={"plain.hst": ABSENT},
         err=r"plain\.hsz: not a TarnZip container"),
    Case("expand -f copies it", {"plain.hsz": HST}, ["expand", "-f", "plain.hsz"], 0, after={"plain.hst": HST}),
    Case("a folder needs -r", {"tree/a.log": A}, ["compress", "tree"], 1, err=r"tree: is a folder"),
    # -r: the files below a folder, containers skipped when compressing, links not followed.
    Case("-r compresses below a folder", {"tree/a.log": A, "tree/sub/b.log": B, "tree/done.tz": LZW_A},
         ["compress", "-rv", "tree"], 0,
         after={"tree/a.log.tz": Container(A), "tree/sub/b.log.tz": Container(B), "tree/done.tz.tz": ABSENT,
                "tree/link.log.tz": ABSENT},
         out=r"skipped tree/done\.tz: already a TarnZip container", setup=make_link),
    Case("-r expands below a folder, plain files skipped", {"tree/a.log.tz": LZW_A, "tree/sub/notes.txt": A},
         ["expand", "-r", "-v", "tree"], 0,
         after={"tree/a.log": A, "tree/sub/notes.txt.out": ABSENT}, out=r"skipped tree/sub/notes\.txt: not a TarnZip"),
    # test and -t.
    Case("test passes whole containers", {"a.tz": LZW_A, "b.tz": LZW_B}, ["test", "a.tz", "b.tz"], 0,
         out=r"a\.tz: ok\nb\.tz: ok"),
    Case("-t names a damaged container and why", {"a.tz": LZW_A, "cut.tz": LZW_B[:-7]}, ["-t", "a.tz", "cut.tz"], 1,
         err=r"cut\.tz: ends 7 bytes early"),
    Case("test: payload past the declared size", {"long.tz": LZW_B + b"\0\0"}, ["test", "long.tz"], 1,
         err=r"payload continues past the declared size \(2 bytes more\)"),
    Case("test: a container name without a magic", {"plain.hsz": HST}, ["test", "plain.hsz"], 1,
         err=r"plain\.hsz: not a container"),
    Case("test writes nothing", {"a.tz": LZW_A}, ["test", "-q", "a.tz"], 0, out=r"\A\Z"),
    Case("test --json", {"a.tz": LZW_A, "cut.tz": LZW_A[:-1]}, ["test", "--json", "a.tz", "cut.tz"], 1,
         out=r'"name": "a\.tz",\s*"status": "ok".*"name": "cut\.tz",\s*"status": "damaged",\s*"reason": "ends 1 byte early".*"failed": 1'),
    # list and -l (info a synonym).
    Case("list: one aligned table with totals", {"a.tz": LZW_A, "a b.txt": A}, ["list", "a.tz", "a b.txt"], 0,
         out=r"^codec +compressed +expanded +ratio +name\nlzw +%d +3300 +\d+\.\d%% +a\.tz\nplain +3300 +3300 +- +'a b\.txt'\n"
             r"total +%d +6600 +\d+\.\d%% +\(2 files\)\n\Z" % (len(LZW_A), len(LZW_A) + 3300)),
    Case("list: a file that grows says so", {"tiny.tz": compress_file(b"x")}, ["-l", "tiny.tz"], 0,
         out=r"lzw +\d+ +1 +grows +tiny\.tz"),
    Case("list: human sizes only when asked", {"b.tz": LZW_B}, ["info", "-H", "b.tz"], 0, out=r"2\.8 KiB +10 KiB"),
    Case("list --json escapes names", {'q"uote.tz': LZW_A}, ["list", "--json", 'q"uote.tz'], 0,
         out=r'"name": "q\\"uote\.tz".*"expanded_bytes": 3300'),
    Case("list: names with odd bytes are escaped", {}, ["list", "odd\x01name"], 1, err=r"'odd\\x01name'"),
    Case("a name with a byte that is not UTF-8", {"\udcffodd.log": A}, ["compress", "\udcffodd.log"], 0,
         after={"\udcffodd.log.tz": Container(A)}, out=r"^compressed '\\xFFodd\.log' -> '\\xFFodd\.log\.tz' "),
    # History parameters, checked before the job runs.
    # A spool that cannot be made names its folder, not the pipe.
    *[Case("a spool failure names $TMPDIR (%s)" % " ".join(args), {"a.log": A}, args, 1,
           env={"TMPDIR": "/nonexistent-spool"}, stdin=A if "-" in args else None,
           err=r"/nonexistent-spool: Couldn't open! \(No such file")
      for args in (["compress", "-c", "a.log"], ["compress", "-c", "-"], ["compress", "-"])],
    # test - and list - read standard input.
    Case("test - on a whole container", {}, ["test", "-"], 0, stdin=LZW_A, out=r"\A\(standard input\): ok\n\Z"),
    Case("test - on a cut container", {}, ["test", "-"], 1, stdin=LZW_A[:-3],
         err=r"\(standard input\): ends 3 bytes early"),
    Case("list - beside a file", {"b.tz": LZW_B}, ["list", "-", "b.tz"], 0, stdin=LZW_A,
         out=r"lzw +%d +%d .*\(standard input\)\n.*b\.tz\n" % (len(LZW_A), len(A))),
    # A pipe into a file, or out of a container, streams: no spool, so no $TMPDIR needed.
    Case("compress - -o needs no spool", {}, ["compress", "-", "-o", "a.tz"], 0, stdin=A,
         env={"TMPDIR": "/nonexistent-spool"}, after={"a.tz": Container(A)}),
    Case("expand -c needs no spool", {"a.tz": LZW_A}, ["expand", "-c", "a.tz"], 0,
         env={"TMPDIR": "/nonexistent-spool"}),
    # Both read the stream once, in order: no spool, so no $TMPDIR needed.
    Case("test - needs no spool", {}, ["test", "-"], 1, stdin=LZW_A[:12], env={"TMPDIR": "/nonexistent-spool"},
         err=r"\A\S*tarnzip: \(standard input\): ends inside its header \(12 of 16 bytes\)\n\Z"),
    Case("list - needs no spool", {}, ["list", "-"], 0, stdin=LZW_A, env={"TMPDIR": "/nonexistent-spool"},
         out=r"lzw +%d +%d .*\(standard input\)\n" % (len(LZW_A), len(A))),
    # test and list walk folders with -r, taking what is named like a container.
    Case("test -r takes the containers below a folder", {"t/a.tz": LZW_A, "t/s/0A200101.hsz": HSZ, "t/s/x.log": A},
         ["test", "-rv", "t"], 0,
         out=r"\Askipped t/s/x\.log: not named like a container.*\nt/a\.tz: ok.*\nt/s/0A200101\.hsz: ok"),
    Case("test -r fails a damaged one below", {"t/a.tz": LZW_A, "t/b.tz": LZW_B[:-2]}, ["test", "-r", "t"], 1,
         err=r"t/b\.tz: ends 2 bytes early"),
    Case("list -r", {"t/a.tz": LZW_A, "t/s/b.tz": LZW_B, "t/x.log": A}, ["list", "-r", "t"], 0,
         out=r"t/a\.tz\n.*t/s/b\.tz\n.*\(2 files\)"),
    *[Case("%s of a folder without -r" % command, {"t/a.tz": LZW_A}, [command, "t"], 1, err=r"t: is a folder \(use -r")
      for command in ("test", "list")],
    Case("history alone names its four sub-commands", {}, ["history"], 2,
         err=r"compress, expand, status or verify"),
    Case("history: --days 0", {"h/0A200101.hst": HST}, ["history", "compress", "h", "--days", "0"], 2,
         after={"h/0A200101.hsz": ABSENT}),
    Case("history: --jobs 0", {"h/0A200101.hst": HST}, ["history", "compress", "h", "--days", "1", "--jobs", "0"], 2),
    Case("history: a missing folder", {}, ["history", "compress", "nowhere", "--days", "1"], 2, err=r"not a folder"),
    Case("history: no real date", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "02/30/2025", "--days", "1"], 2, err=r"real calendar date"),
    Case("history: trailing garbage in the date", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "11/12/2026x", "--days", "1"], 2),
    Case("history: --group as the names show it", {"h/0A200101.hst": HST, "h/0B200101.hst": HST},
         ["history", "compress", "h", "--days", "1", "--group", "0A"], 0,
         after={"h/0A200101.hst": ABSENT, "h/0A200101.hsz": Container(HST), "h/0B200101.hsz": ABSENT}),
    Case("history: --group 0x0B and decimal 11 agree", {"h/0B200101.hst": HST},
         ["history", "compress", "h", "--days", "1", "--group", "11"], 0, after={"h/0B200101.hst": ABSENT, "h/0B200101.hsz": Container(HST)}),
    Case("history: --group out of range", {"h/0A200101.hst": HST},
         ["history", "compress", "h", "--days", "1", "--group", "0x100"], 2),
    Case("history: a day without files stops with 3", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "01/01/2020", "--days", "2"], 3,
         after={"h/0A200101.hst": HST}, err=r"stopped: no compressed history file"),
    Case("history expand: --jobs 0", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "01/01/2020", "--days", "1", "--jobs", "0"], 2,
         after={"h/0A200101.hst": ABSENT}),
    Case("history expand -j 4: the days before the empty one, none after", {
        "h/0A200101.hsz": HSZ, "h/0B200101.hsz": HSZ, "h/0C200101.hsz": HSZ, "h/0B200101.hst": b"there",
        "h/0A200103.hsz": HSZ}, ["history", "expand", "h", "--from", "01/01/2020", "--days", "3", "-j", "4"], 3,
         after={"h/0A200101.hst": HST, "h/0B200101.hst": b"there", "h/0C200101.hst": HST, "h/0A200103.hst": ABSENT},
         out=r"^expanded +0A200101\.hsz .*\nskipped +0B200101\.hsz: the history file is there already\n"
             r"expanded +0C200101\.hsz ", err=r"stopped: no compressed history file matches \?\?200102\.hsz"),
    # --from as ISO too; the scope the job resolved is said first.
    Case("history: --from YYYY-MM-DD", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "2020-01-01", "--days", "1", "--group", "10"], 0,
         after={"h/0A200101.hst": HST}, out=r"\Agroup 10 \(files 0A\*\), 1 day from 2020-01-01\n"),
    Case("history: no real ISO date", {}, ["history", "expand", "h", "--from", "2020-02-30", "--days", "1"], 2,
         err=r"real calendar date"),
    Case("history: a date ahead is taken a year back, and said", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "12/31/2999", "--days", "1"], 3,
         out=r"\Aevery group \(files \?+\.hsz\), 1 day from 2998-12-31 \(2999-12-31 is still ahead"),
    Case("history compress says its group and age", {"h/0B200101.hst": HST},
         ["history", "compress", "h", "--days", "5", "--group", "0B"], 0,
         after={"h/0B200101.hst": ABSENT, "h/0B200101.hsz": Container(HST)}, out=r"\Agroup 11 \(files 0B\*\), files older than 5 days\n"),
    Case("history -q: no scope line", {"h/0B200101.hst": HST}, ["history", "compress", "-q", "h", "--days", "5"], 0,
         after={"h/0B200101.hst": ABSENT, "h/0B200101.hsz": Container(HST)}, out=r"\A\Z"),
    # A stop at a day without archives says whether its history files are
    # there, and which days were left.
    Case("history expand stops where the history files are not compressed yet",
         {"h/0A200101.hsz": HSZ, "h/0A200102.hst": HST, "h/0B200102.hst": HST},
         ["history", "expand", "h", "--from", "2020-01-01", "--days", "4"], 3,
         err=r"stopped: no compressed history file matches \?\?200102\.hsz; that day's history files are there, "
             r"not compressed yet \(0A200102\.hst, 0B200102\.hst\); 2020-01-02 to 2020-01-04 were not handled"),
    Case("history expand stops at a day with nothing at all", {"h/0A200101.hsz": HSZ},
         ["history", "expand", "h", "--from", "2020-01-01", "--days", "2"], 3,
         err=r"\?\?200102\.hsz, and that day has no history file either; 2020-01-02 was not handled"),
    Case("history: leap day is a real date", {"h/0A200229.hsz": HSZ},
         ["history", "expand", "-q", "h", "--from", "02/29/20", "--days", "1"], 0, after={"h/0A200229.hst": HST}),
    # status and verify take the same spellings and checks.
    Case("history status: --group as the names show it", {"h/0A200101.hsz": HSZ, "h/0B200101.hsz": HSZ},
         ["history", "status", "h", "--group", "0A", "--json"], 0, out=r'"groups": \[\s*"0A"\s*\]'),
    Case("history status -q: the totals only", {"h/0A200101.hsz": HSZ}, ["history", "status", "-q", "h"], 0,
         out=r"\Adays: 1 compressed"),
    Case("history verify: no real date", {"h/0A200101.hsz": HSZ},
         ["history", "verify", "h", "--from", "02/30/2025", "--days", "1"], 2, err=r"real calendar date"),
    Case("history verify: a missing folder", {}, ["history", "verify", "nowhere"], 2, err=r"not a folder"),
    Case("history verify: -q and -v", {"h/0A200101.hsz": HSZ}, ["history", "verify", "-qv", "h"], 2),
    Case("history verify -q: the problems only", {"h/0A200101.hsz": HSZ, "h/0A200102.hsz": HSZ[:-1]},
         ["history", "verify", "-q", "h"], 1, out=r"\Adamaged    0A200102\.hsz: ends 1 byte early\n\Z"),
    Case("history verify -v: every archive and the speed", {"h/0A200101.hsz": HSZ, "h/0A200101.hst": HST},
         ["history", "verify", "-v", "h"], 0,
         out=r"\Awhole      0A200101\.hsz: 7500 bytes of data in %d bytes, the same as 0A200101\.hst\n"
             r"1 archive tested.*\n\d+ bytes read in [\d.]+ s, [\d.]+ MB/s\n\Z" % len(HSZ)),
    # Help and version on every command.
    Case("no command", {}, [], 2, err=r"usage: tarnzip COMMAND"),
    Case("unknown command", {}, ["squash"], 2),
    Case("help of an unknown command", {}, ["help", "squash"], 2, err=r"no help for 'squash'"),
    Case("help of a letter's command", {}, ["help", "-t"], 0, out=r"\Ausage: tarnzip test "),
    Case("locale names the plug-in it used", {}, ["locale"], 0, out=r"^plug-in used: +\S*(libTarnZip\.so|TarnZip\.dll) \(the build tree's\)"),
]
for command in (["compress"], ["expand"], ["test"], ["list"], ["info"], ["history"], ["history", "compress"],
                ["history", "expand"], ["history", "status"], ["history", "verify"], ["locale"]):
    CASES.append(Case("%s --help" % " ".join(command), {}, command + ["--help"], 0, out=r"usage: tarnzip"))
    CASES.append(Case("%s --version" % " ".join(command), {}, command + ["--version"], 0, out=r"^tarnzip \d+\.\d+\.\d+$"))

sys.exit(run_cases(CASES))
