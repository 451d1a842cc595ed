#!/usr/bin/env bash
# scripts/install-deps against a fake dpkg, apt-get, id and sudo: which
# packages it finds missing, what it runs to install them, and what it
# prints when it cannot.
#   InstallDepsTest.sh SOURCE_DIR WORK_DIR
set -euo pipefail
SCRIPT=$1/scripts/install-deps
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"

# Every package of both lists, installed, as dpkg-query lists them.
all_installed() {
  local p
  while read -r p; do
    case $p in
    *:*) echo "$p installed" ;;
    googletest) echo "$p:all installed" ;;
    *) echo "$p:amd64 installed" ;;
    esac
  done < <(bash "$SCRIPT" --list tests)
}

# The README's note of what gets installed names them all.
for p in $(bash "$SCRIPT" --list tests); do
  grep -qF -- "$p" "$1/README.md" || { echo "README.md does not name the package $p"; exit 1; }
done

failures=0
# check NAME UID(0|1000) SUDO(yes|no) FOREIGN STATUS-EDIT ARGS EXPECTED-RC EXPECTED-LOG EXPECTED-STDERR-PART
check() {
  local name=$1 uid=$2 sudo=$3 foreign=$4 edit=$5 args=$6 want_rc=$7 want_log=$8 want_err=$9
  local dir=$WORK/${name// /_}
  mkdir -p "$dir/bin" "$dir/tools"
  # Only the real tools the script uses, so no real sudo or dpkg is seen.
  for tool in bash awk grep env cat; do ln -sf "$(command -v $tool)" "$dir/tools/$tool"; done
  all_installed | sed -e "$edit" >"$dir/status"
  printf '%s' "$foreign" >"$dir/foreign"
  : >"$dir/log"
  cat >"$dir/bin/dpkg-query" <<FAKE
#!/bin/bash
cat "$dir/status"
FAKE
  cat >"$dir/bin/dpkg" <<FAKE
#!/bin/bash
case \$1 in
--print-architecture) echo amd64 ;;
--print-foreign-architectures) cat "$dir/foreign"; echo ;;
*) echo "dpkg \$*" >>"$dir/log" ;;
esac
FAKE
  cat >"$dir/bin/apt-get" <<FAKE
#!/bin/bash
echo "apt-get \$*" >>"$dir/log"
FAKE
  cat >"$dir/bin/id" <<FAKE
#!/bin/bash
echo $uid
FAKE
  if [ "$sudo" = yes ]; then
    cat >"$dir/bin/sudo" <<FAKE
#!/bin/bash
echo -n "sudo " >>"$dir/log"
exec "\$@"
FAKE
  fi
  chmod +x "$dir"/bin/*
  local rc=0
  # shellcheck disable=SC2086
  PATH=$dir/bin:$dir/tools "$dir/tools/bash" "$SCRIPT" $args >"$dir/out" 2>"$dir/err" || rc=$?
  local log
  log=$(cat "$dir/log")
  if [ "$rc" != "$want_rc" ] || [ "$log" != "$want_log" ] ||
    { [ -n "$want_err" ] && ! grep -qF -- "$want_err" "$dir/err"; } ||
    { [ -z "$want_err" ] && [ -s "$dir/err" ]; }; then
    echo "FAILED: $name"
    echo "  exit status $rc, expected $want_rc"
    echo "  ran:"; sed 's/^/    /' "$dir/log"
    echo "  expected:"; sed 's/^/    /' <<<"$want_log"
    echo "  stderr:"; sed 's/^/    /' "$dir/err"
    echo "  expected in stderr: $want_err"
    failures=$((failures + 1))
  fi
}

INSTALL="apt-get install -y -qq --no-install-recommends"
check "everything there" 1000 no i386 '' tests 0 "" ""
check "the demo's list ignores the tests' packages" 1000 no "" '/gtest\|wine\|clang/d' demo 0 "" ""
check "no windows packages asked for" 1000 no "" '/wine\|mingw/d' "tests --no-windows" 0 "" ""
check "missing as root" 0 no i386 '/ninja-build/d' demo 0 "apt-get update -qq
$INSTALL ninja-build" ""
check "removed, configuration kept, is missing" 0 no i386 's/^zstd:amd64 installed/zstd:amd64 config-files/' \
  tests 0 "apt-get update -qq
$INSTALL zstd" ""
check "other architecture added first" 0 no "" '/wine32/d' tests 0 "dpkg --add-architecture i386
apt-get update -qq
$INSTALL wine32:i386" ""
check "through sudo" 1000 yes i386 '/googletest\|cmake/d' tests 0 "sudo apt-get update -qq
sudo $INSTALL cmake googletest" ""
check "neither root nor sudo" 1000 no "" '/cmake\|wine32/d' tests 1 "" \
  "dpkg --add-architecture i386 &&
  apt-get update && apt-get install -y --no-install-recommends cmake wine32:i386"
check "no list named" 0 no i386 '' "" 2 "" "usage:"
check "only listed" 0 no "" '/cmake/d' "--list demo" 0 "" ""

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "install-deps: every case passed"
