#!/bin/sh
# Runs a Windows program under Wine in a private prefix:
#   wine-run.sh PREFIX PROGRAM [ARGS...]   run the program
#   wine-run.sh PREFIX --init              only create the prefix
# The prefix is created on first use, once, even when tests start together.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
# No browser or .NET runtime in the prefix: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$prefix.lock"
fi

if [ "${1:-}" = "--init" ]; then
  test -f "$prefix/system.reg"
  exit 0
fi
exec wine "$@"
