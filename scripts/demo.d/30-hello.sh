#!/usr/bin/env bash
# The greeting program under Wine, in a throw-away prefix and without a
# display: its line byte by byte (so the \r\n shows) and its exit code.
set -euo pipefail
build=${1:-build}
exe="$build/out/hello.exe"

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== greeting program: wine $exe"
wine wineboot --init >/dev/null 2>&1
rc=0
wine "$exe" >"$work/out" 2>/dev/null || rc=$?
od -c "$work/out"
echo "exit code $rc, $(wc -c <"$work/out") bytes on stdout"
