#!/usr/bin/env bash
# Runs the shipped greeting program under Wine and checks what reaches its
# standard output and its exit code, with stdout a file, a pipe, closed, and
# open for reading only (so every write fails). One throw-away Wine prefix
# serves all cases; making it is the slow part. No display is used.
set -uo pipefail

exe=${1:?usage: hello_wine_test.sh HELLO_EXE}
[ -f "$exe" ] || { echo "hello_wine_test: $exe not built" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all DISPLAY=
# The prefix needs neither the .NET nor the HTML engine; asking for them would
# only slow its creation down.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null  # the server of this prefix only
  rm -rf "$work"
}
trap cleanup EXIT

printf 'vorl pe32\r\n' >"$work/expected"
: >"$work/empty"
passed=0
failed=0

# check NAME RC EXPECTED_FILE: exit code 0 and stdout equal to EXPECTED_FILE.
check() {
  local name=$1 rc=$2 expected=$3
  if [ "$rc" -eq 0 ] && cmp -s "$work/out" "$expected"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name: exit code $rc, stdout:"
    od -c "$work/out" | sed 's/^/     /'
    sed 's/^/     stderr: /' "$work/err"
  fi
}

start=$(date +%s.%N)
if ! wine wineboot --init >"$work/boot.log" 2>&1; then
  echo "hello_wine_test: making the Wine prefix failed" >&2
  cat "$work/boot.log" >&2
  exit 1
fi
booted=$(date +%s.%N)

wine "$exe" >"$work/out" 2>"$work/err"
check "stdout to a file holds exactly the 11 bytes" $? "$work/expected"

wine "$exe" 2>"$work/err" | cat >"$work/out"
check "stdout to a pipe carries exactly the 11 bytes" "${PIPESTATUS[0]}" "$work/expected"

# The outer redirection catches anything that would still reach the test's
# stdout; the program itself starts with descriptor 1 closed or read-only.
{ wine "$exe" >&- 2>"$work/err"; } >"$work/out"
check "stdout closed: exit code 0, nothing printed" $? "$work/empty"

{ wine "$exe" 1</dev/null 2>"$work/err"; } >"$work/out"
check "stdout read-only: exit code 0, nothing printed" $? "$work/empty"

done_at=$(date +%s.%N)
awk -v a="$start" -v b="$booted" -v c="$done_at" \
  'BEGIN { printf "prefix made in %.1f s, cases ran in %.1f s\n", b - a, c - b }'
echo "hello_wine_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
