"""scripts/check-layers on copies of the tree with one include changed: the
clean tree passes, an include up or sideways fails and is named, and so is
one that the script's own old table allowed but CMake does not link; and
cli/, held to the public library, may not include the layers below it. Run: check_layers.py SOURCE_DIR WORK_DIR CMAKE"""
import os
import re
import shutil
import subprocess
import sys

SOURCE, WORK, CMAKE = (os.path.abspath(a) for a in sys.argv[1:4])
SKIP = shutil.ignore_patterns("build", ".git")

# name, file to change, include added to it (None: none), the line the
# script must print (None: it passes).
CASES = [
    ("the tree as it is", None, None, None),
    ("codec includes transcode", "codec/LzwFile.cpp", "transcode/Transcode.h",
     r"codec/LzwFile\.cpp:\d+: codec includes transcode"),
    ("platform includes codec", "platform/Text.cpp", "codec/CompressionTypes.h",
     r"platform/Text\.cpp:\d+: platform includes codec"),
    ("locale and codec side by side", "locale/Language.cpp", "codec/CompressionTypes.h",
     r"locale/Language\.cpp:\d+: locale includes codec"),
    ("api includes locale, which it does not link", "api/Error.cpp", "locale/Language.h",
     r"api/Error\.cpp:\d+: api includes locale"),
    ("plugin includes cli", "plugin/ZipWorker.cpp", "cli/ToolOutput.h",
     r"plugin/ZipWorker\.cpp:\d+: plugin includes cli"),
    ("cli on the public library only", "cli/TarnZipTool.cpp", "codec/CompressionTypes.h",
     r"cli/TarnZipTool\.cpp:\d+: cli includes codec"),
]


def main():
    failures = 0
    for number, (name, path, include, expected) in enumerate(CASES):
        tree = os.path.join(WORK, str(number))
        shutil.rmtree(tree, ignore_errors=True)
        shutil.copytree(SOURCE, tree, ignore=SKIP, symlinks=True)
        if include:
            with open(os.path.join(tree, path), "a", encoding="utf-8") as f:
                f.write(f'#include "{include}"\n')
        script = os.path.join(tree, "scripts", "check-layers")
        done = subprocess.run([sys.executable, script], capture_output=True, text=True,
                              env=dict(os.environ, CMAKE=CMAKE))
        if expected is None:
            ok = done.returncode == 0 and not done.stdout
        else:
            ok = done.returncode == 1 and re.search(expected, done.stdout, re.M)
        if not ok:
            failures += 1
            print(f"FAIL {name}: exit {done.returncode}\n{done.stdout}{done.stderr}")
        shutil.rmtree(tree, ignore_errors=True)
    print(f"{len(CASES) - failures} of {len(CASES)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
