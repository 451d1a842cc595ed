"""No two files of the product depend on each other both ways, by include or
by call. A file and its header count as one (platform/win32/File.cpp and
platform/win32/File.h); a backend's file is apart from the header it
implements. Includes are read from the sources, calls from the object files
of a build: a symbol one object leaves undefined and another defines.
Run: file_cycles.py SOURCE_DIR BUILD_DIR NM OBJECT... (@FILE: the objects
listed in FILE, one a line)."""
import os
import re
import subprocess
import sys

LAYERS = ("platform", "codec", "locale", "transcode", "history", "api", "plugin", "cli")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z_]+/[^"]+)"')


def unit(path):
    return os.path.splitext(os.path.normpath(path))[0]


def include_edges(root):
    edges = set()
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                source = unit(os.path.relpath(path, root))
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m and m.group(1).split("/")[0] in LAYERS:
                            edges.add((source, unit(m.group(1)), "includes " + m.group(1)))
    return edges


def object_unit(build, path):
    """platform/CMakeFiles/tarnzip_platform.dir/posix/File.cpp.o: platform/posix/File."""
    relative = os.path.relpath(os.path.abspath(path), build).replace(os.sep, "/")
    folder, _, rest = relative.partition("/CMakeFiles/")
    rest = rest.split(".dir/", 1)[1]
    rest = re.sub(r"\.(o|obj)$", "", rest).replace("__/", "../")
    return unit(os.path.join(folder, rest))


def call_edges(build, nm, objects):
    defined = {}
    undefined = {}
    for path in objects:
        name = object_unit(build, path)
        # Weak symbols (inline functions, templates, vague linkage) belong
        # to no one file.
        for line in subprocess.run([nm, "-C", "--defined-only", "-g", path], capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            m = re.match(r"^[0-9a-fA-F]*\s+([A-Za-z])\s+(.*)$", line)
            if m and m.group(1) not in "WwVvu":
                defined.setdefault(m.group(2), set()).add(name)
        for line in subprocess.run([nm, "-C", "-u", path], capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            m = re.match(r"^\s*U\s+(.*)$", line)
            if m:
                undefined.setdefault(name, set()).add(m.group(1))
    edges = set()
    for name, wanted in undefined.items():
        for symbol in wanted:
            for owner in defined.get(symbol, ()):
                edges.add((name, owner, "calls " + symbol))
    return edges


def main():
    root, build, nm = (os.path.abspath(a) if i < 2 else a for i, a in enumerate(sys.argv[1:4]))
    objects = []
    for argument in sys.argv[4:]:
        if argument.startswith("@"):
            with open(argument[1:], encoding="utf-8") as f:
                objects += [line.strip() for line in f if line.strip()]
        else:
            objects.append(argument)
    if not objects:
        print("file_cycles: no object files given")
        return 1
    reasons = {}
    for a, b, why in include_edges(root) | call_edges(build, nm, objects):
        if a != b:
            reasons.setdefault((a, b), why)
    both = sorted((a, b) for (a, b) in reasons if a < b and (b, a) in reasons)
    for a, b in both:
        print(f"{a} and {b} depend on each other: {a} {reasons[(a, b)]}; {b} {reasons[(b, a)]}")
    print(f"file_cycles: {len(objects)} objects, {len(reasons)} dependencies, {len(both)} both ways")
    return 1 if both else 0


if __name__ == "__main__":
    sys.exit(main())
