#!/bin/bash
# check_same.sh EXPECTED CMD...: runs CMD and fails, showing the difference,
# unless its standard output is EXPECTED byte for byte.
set -u
expected=$1
shift
got=$(mktemp)
trap 'rm -f "$got"' EXIT
"$@" >"$got" || { echo "check_same: '$*' failed with status $?"; exit 1; }
diff -u --label expected --label got "$expected" "$got" | head -n 60
cmp -s "$expected" "$got"
