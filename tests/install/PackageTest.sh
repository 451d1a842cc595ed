#!/usr/bin/env bash
# Makes the build's package with cpack and checks what a user gets from it.
#
#   PackageTest.sh deb BUILD_DIR SOURCE_DIR WORK_DIR VERSION CXX [PYTHON]
#     The Debian package: its fields and files, then unpacked into a scratch
#     root: the tool, the man page, the completion, and the library example
#     built with pkg-config against that root. With PYTHON (the interpreter
#     the module was built for), the Python package too: its files, its
#     dependency on that Python, and imported from the root. With CI=true (a machine that
#     is ours to change) also installed for real with dpkg -i, used, and
#     removed with dpkg -r, which must leave none of its files behind.
#   PackageTest.sh zip BUILD_DIR SOURCE_DIR WORK_DIR VERSION EMULATOR...
#     The Windows zip: exactly the plug-in, the tool, its manual as HTML,
#     the README and the licence, and the tool runs from where the zip was
#     unpacked.
set -euo pipefail
KIND=$1 BUILD=$2 SOURCE=$3 WORK=$4 VERSION=$5
shift 5

fail() {
  echo "package test: $*" >&2
  exit 1
}

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >cpack.log 2>&1 || {
  cat cpack.log >&2
  fail "cpack failed"
}

if [ "$KIND" = zip ]; then
  zip=out/tarnzip-$VERSION-win32.zip
  test -f "$zip" || fail "no $zip; cpack made: $(ls out)"
  mkdir unpacked
  (cd unpacked && cmake -E tar xf "../$zip")
  top=tarnzip-$VERSION-win32
  files=$(cd unpacked && find . -type f | sort | tr '\n' ' ')
  want="./$top/LICENSE ./$top/README.md ./$top/TarnZip.dll ./$top/tarnzip.exe ./$top/tarnzip.html "
  test "$files" = "$want" || fail "the zip holds [$files], not [$want]"
  cmp "unpacked/$top/LICENSE" "$SOURCE/LICENSE" || fail "the zip's LICENSE differs"
  # The manual: the man page of this version, every command's section in it.
  manual=unpacked/$top/tarnzip.html
  grep -q '<title>TARNZIP(1)</title>' "$manual" || fail "tarnzip.html is not the manual: $(head -c 300 "$manual")"
  grep -q "TarnZip $VERSION" "$manual" || fail "tarnzip.html does not name version $VERSION"
  for command in compress expand test list history locale; do
    grep -q "id=\"$command\"" "$manual" || fail "tarnzip.html has no section for $command"
  done
  version=$("$@" "unpacked/$top/tarnzip.exe" --version | tr -d '\r')
  test "$version" = "tarnzip $VERSION" || fail "tarnzip.exe --version printed '$version'"
  echo "package test: $zip is complete and its tool runs"
  exit 0
fi

CXX=$1
PYTHON=${2:-}
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (scripts/install-deps tests)"
arch=$(dpkg --print-architecture)
deb=$WORK/out/tarnzip_${VERSION}_$arch.deb
test -f "$deb" || fail "no $deb; cpack made: $(ls out)"

# The fields. Depends comes from the binaries' libraries: the tool and the
# plug-in need the C and C++ runtimes.
field() { dpkg-deb -f "$deb" "$1"; }
test "$(field Package)" = tarnzip || fail "Package: $(field Package)"
test "$(field Version)" = "$VERSION" || fail "Version: $(field Version), the project's is $VERSION"
test "$(field Architecture)" = "$arch" || fail "Architecture: $(field Architecture)"
for dependency in libc6 libstdc++6; do
  [[ ", $(field Depends)," == *", $dependency "* ]] || fail "Depends lacks $dependency: $(field Depends)"
done
if [ -n "$PYTHON" ]; then
  # An extension module is for one Python version: the one it was built for.
  py=$("$PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  next=$("$PYTHON" -c 'import sys; print("%d.%d" % (sys.version_info[0], sys.version_info[1] + 1))')
  for dependency in "python3 (>= $py~)" "python3 (<< $next)"; do
    [[ ", $(field Depends)," == *", $dependency,"* ]] || fail "Depends lacks $dependency: $(field Depends)"
  done
fi
test "$(field Description | wc -l)" -gt 1 || fail "no long description: $(field Description)"

# The files, all under /usr.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >contents
outside=$(grep -v '^/usr/' contents || true)
test -z "$outside" || fail "files outside /usr: $outside"
for file in /usr/bin/tarnzip /usr/lib/libTarnZip.so /usr/lib/libtarnzip.a /usr/include/tarnzip/tarnzip.h \
  /usr/lib/cmake/TarnZip/TarnZipConfig.cmake /usr/lib/cmake/TarnZip/TarnZipConfigVersion.cmake \
  /usr/lib/cmake/TarnZip/TarnZipTargets.cmake /usr/lib/pkgconfig/tarnzip.pc /usr/share/man/man1/tarnzip.1 \
  /usr/share/bash-completion/completions/tarnzip /usr/share/doc/tarnzip/copyright; do
  grep -qxF "$file" contents || fail "$file is not in the package"
done

if [ -n "$PYTHON" ]; then
  pydir=/usr/lib/python3/dist-packages/tarnzip
  for file in $pydir/__init__.py $pydir/__init__.pyi $pydir/py.typed $pydir/history.py; do
    grep -qxF "$file" contents || fail "$file is not in the package"
  done
  grep -qE "^$pydir/_tarnzip\.cpython-[^/]*\.so\$" contents || fail "the compiled module is not in $pydir"
fi

# Unpacked into a scratch root.
ROOT=$WORK/root
dpkg-deb -x "$deb" "$ROOT"
cmp "$ROOT/usr/share/doc/tarnzip/copyright" "$SOURCE/LICENSE" || fail "copyright is not LICENSE"
version=$("$ROOT/usr/bin/tarnzip" --version)
test "$version" = "tarnzip $VERSION" || fail "tarnzip --version printed '$version'"
grep -q "^\.TH TARNZIP 1 .*\"TarnZip $VERSION\"" "$ROOT/usr/share/man/man1/tarnzip.1" ||
  fail "the man page does not name version $VERSION: $(head -1 "$ROOT/usr/share/man/man1/tarnzip.1")"
page=$(MANPATH=$ROOT/usr/share/man man -w tarnzip) || fail "man -w tarnzip does not find the page"
test "$page" = "$ROOT/usr/share/man/man1/tarnzip.1" || fail "man -w tarnzip gave $page"
completion=$(bash -c 'source "$1"
  COMP_WORDS=(tarnzip hist); COMP_CWORD=1; $(complete -p tarnzip | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  echo "${COMPREPLY[*]}"' _ "$ROOT/usr/share/bash-completion/completions/tarnzip")
test "$completion" = history || fail "the completion of 'tarnzip hist' is '$completion'"

# A history file through the unpacked tool, and back through the example
# built against the root with pkg-config only.
head -c 300000 "$ROOT/usr/bin/tarnzip" >0A250105.hst
"$ROOT/usr/bin/tarnzip" compress -q 0A250105.hst
export PKG_CONFIG_LIBDIR=$ROOT/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=
unset PKG_CONFIG_PATH
test "$(pkg-config --modversion tarnzip)" = "$VERSION" || fail "tarnzip.pc: $(pkg-config --modversion tarnzip)"
# shellcheck disable=SC2046
"$CXX" -std=c++17 "$SOURCE/examples/expand_history.cpp" $(pkg-config --cflags --libs tarnzip) -o expand_history
include=$(pkg-config --variable=includedir tarnzip)
test "$(realpath "$include")" = "$ROOT/usr/include" || fail "tarnzip.pc's includedir is $include"
./expand_history 0A250105.hsz expanded.hst >/dev/null
cmp expanded.hst 0A250105.hst || fail "the example's expansion differs from the original"
if [ -n "$PYTHON" ]; then
  imported=$(cd / && PYTHONPATH=$ROOT/usr/lib/python3/dist-packages "$PYTHON" -c '
import sys, tarnzip
with open(sys.argv[1], "rb") as packed, open(sys.argv[2], "rb") as plain:
    assert tarnzip.decompress(packed.read()) == plain.read()
print(tarnzip.__file__)' "$WORK/0A250105.hsz" "$WORK/0A250105.hst") || fail "the packaged Python module does not work"
  test "$imported" = "$ROOT$pydir/__init__.py" || fail "Python imported $imported, not the packaged module"
fi
echo "package test: $deb unpacked: tool, man page, completion and library work"

if [ "${CI:-}" != true ]; then
  exit 0
fi

# For real, on a machine that is ours to change.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo -n)
fi
if dpkg-query -W -f='${db:Status-Status}' tarnzip 2>/dev/null | grep -qx installed; then
  fail "tarnzip is installed already; this test installs and removes it"
fi
trap '"${as_root[@]}" dpkg --purge tarnzip >/dev/null 2>&1 || true' EXIT
"${as_root[@]}" dpkg -i "$deb" >dpkg.log 2>&1 || {
  cat dpkg.log >&2
  fail "dpkg -i failed"
}
test "$(command -v tarnzip)" = /usr/bin/tarnzip || fail "tarnzip on the PATH is $(command -v tarnzip)"
test "$(tarnzip --version)" = "tarnzip $VERSION" || fail "installed tarnzip --version: $(tarnzip --version)"
if [ -n "$PYTHON" ]; then
  (cd / && env -u PYTHONPATH "$PYTHON" -c 'import tarnzip; assert tarnzip.__file__ == "/usr/lib/python3/dist-packages/tarnzip/__init__.py", tarnzip.__file__') ||
    fail "the installed package's Python module is not imported by $PYTHON"
fi
if [ "$(man -w tarnzip 2>&1)" != /usr/share/man/man1/tarnzip.1 ]; then
  excluded=$(grep -ls '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/* 2>/dev/null || true)
  fail "man -w tarnzip: $(man -w tarnzip 2>&1)${excluded:+ (dpkg leaves out man pages here: $excluded)}"
fi
"${as_root[@]}" dpkg -r tarnzip >dpkg.log 2>&1 || {
  cat dpkg.log >&2
  fail "dpkg -r failed"
}
trap - EXIT
left=""
while read -r path; do
  if [ -n "$path" ] && [ "${path%/}" = "$path" ] && { [ -e "$path" ] || [ -L "$path" ]; }; then
    left+=" $path"
  fi
done <contents
test -z "$left" || fail "dpkg -r left files behind:$left"
# Nor a record in dpkg's database.
"${as_root[@]}" dpkg --purge tarnzip >/dev/null
echo "package test: installed with dpkg -i, used, and removed without a trace"
