"""What the tests of the tarnzip tool share: the tool, scratch folders,
and a table of command lines with what each must write and leave."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None


def run(args, cwd=None, stdin=None, env=None, timeout=120):
    """Runs the tool; stdin is bytes or None."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([TOOL] + list(args), cwd=cwd, input=stdin, capture_output=True, env=full_env,
                          timeout=timeout)


def expand(container):
    """The data of a container, as the tool expands it from a file."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "x.tz")
        with open(path, "wb") as f:
            f.write(container)
        result = run(["expand", "-c", path])
        assert result.returncode == 0, result.stderr
        return result.stdout


def compress_file(data, codec="lzw"):
    """The container the file path writes for data."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "x")
        with open(path, "wb") as f:
            f.write(data)
        result = run(["compress", "-q", "--codec", codec, path])
        assert result.returncode == 0, result.stderr
        with open(path + ".tz", "rb") as f:
            return f.read()


class Container:
    """Expected file content: a container whose data is the bytes given."""

    def __init__(self, data, codec=None):
        self.data = data
        self.codec = codec

    def matches(self, content):
        magic = {"lzw": b"**++LZW ", "lzss": b"**++LZSS", "huffman": b"**++HUFF"}
        if self.codec and not content.startswith(magic[self.codec]):
            return False
        return content[:4] == b"**++" and expand(content) == self.data

    def __repr__(self):
        return "Container(%r...)" % self.data[:16]


ABSENT = object()


class Case:
    """A command line run in a fresh folder holding files; afterwards the
    exit status, the output and the files are checked. after maps a name to
    bytes, a Container, or ABSENT; files not named must be as before."""

    def __init__(self, name, files, args, code, after=None, out=None, err=None, stdin=None, env=None, setup=None):
        self.name, self.files, self.args, self.code = name, files, args, code
        self.after, self.out, self.err, self.stdin, self.env = after or {}, out, err, stdin, env
        self.setup = setup

    def check(self):
        problems = []
        folder = tempfile.mkdtemp(prefix="tarnzip-cli-")
        try:
            for name, content in self.files.items():
                path = os.path.join(folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content)
            if self.setup:
                self.setup(folder)
            result = run(self.args, cwd=folder, stdin=self.stdin, env=self.env)
            if result.returncode != self.code:
                problems.append("exit %d, wanted %d" % (result.returncode, self.code))
            for stream, pattern, text in (("stdout", self.out, result.stdout), ("stderr", self.err, result.stderr)):
                if pattern is not None and not re.search(pattern, text.decode("utf-8", "replace"), re.S | re.M):
                    problems.append("%s does not match %r" % (stream, pattern))
            expected = dict(self.files)
            expected.update(self.after)
            for name, want in expected.items():
                path = os.path.join(folder, name)
                there = os.path.exists(path)
                if want is ABSENT:
                    if there:
                        problems.append("%s is there" % name)
                    continue
                if not there:
                    problems.append("%s is missing" % name)
                    continue
                with open(path, "rb") as f:
                    content = f.read()
                if isinstance(want, Container) and not want.matches(content):
                    problems.append("%s is not %r" % (name, want))
                elif isinstance(want, bytes) and content != want:
                    problems.append("%s has other bytes" % name)
            leftovers = [n for n in walk(folder) if n.endswith(".tarnzip-partial")]
            if leftovers:
                problems.append("temporary files left: %s" % leftovers)
            if problems:
                problems.append("stdout: %r\nstderr: %r" % (result.stdout[:400], result.stderr[:400]))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return problems


def walk(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.relpath(os.path.join(root, name), folder)


def run_cases(cases):
    failed = 0
    for case in cases:
        problems = case.check()
        if problems:
            failed += 1
            print("FAIL: %s (%s)\n  %s" % (case.name, " ".join(case.args), "\n  ".join(problems)))
    print("%d of %d command lines failed" % (failed, len(cases)))
    return 1 if failed else 0


FAILURES = []


def check(condition, what):
    """One check of a script of checks: reports what failed and goes on."""
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what)


def finish(kind):
    print("%d %s checks failed" % (len(FAILURES), kind))
    return 1 if FAILURES else 0
