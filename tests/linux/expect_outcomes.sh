#!/bin/bash
# expect_outcomes.sh LINUXHOST ARG... -- PATTERN...: runs linuxhost with the
# arguments (--object=... and files) and fails unless every PATTERN (an
# extended regular expression) matches a whole line of its output,
# in the order given. Prints the lines that matched. LINUXHOST may be any
# command (boot_report.py on a kept console).
set -u
linuxhost=$1
shift
args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
shift
# The console linuxhost keeps of a failed boot goes with the rest.
export TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT
err=$("$linuxhost" "${args[@]}" 2>&1)
rest=$err
for p in "$@"; do
  line=$(grep -Ex -m1 -- "$p" <<<"$rest") || {
    echo "expect_outcomes: no line (after the ones before) matches $p"
    echo "$err"
    exit 1
  }
  echo "expect_outcomes: $line"
  rest=$(sed "0,/^$(sed 's/[]\/$*.^[]/\\&/g' <<<"$line")\$/d" <<<"$rest")
done
