#!/bin/bash
# expect_boot.sh RING0 STATUS [--abort=...] [--no-timer] FILE... -- PATTERN...
# Boots the files with the ring0 command and fails unless it exits with
# STATUS and every PATTERN (an extended regular expression; a leading !
# means "no line may match") matches a whole line of its output. The output
# is shown on failure.
set -u
ring0=$1 status=$2
shift 2
args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
[ $# -gt 0 ] || { echo "expect_boot: no -- before the patterns"; exit 2; }
shift
out=$("$ring0" "${args[@]}" 2>&1)
got=$?
ok=1
[ "$got" -eq "$status" ] || { echo "expect_boot: exit status $got, expected $status"; ok=0; }
for p in "$@"; do
  if [ "${p#!}" != "$p" ]; then
    if grep -Eqx -- "${p#!}" <<<"$out"; then echo "expect_boot: a line matches ${p#!}"; ok=0; fi
  elif ! grep -Eqx -- "$p" <<<"$out"; then
    echo "expect_boot: no line matches $p"
    ok=0
  fi
done
[ $ok -eq 1 ] && exit 0
echo "---- ring0 output"
echo "$out"
exit 1
