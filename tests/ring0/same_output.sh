#!/bin/bash
# same_output.sh CMD_A... -- CMD_B...: fails, showing the difference, unless
# both commands succeed and print the same standard output.
set -u
a=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do a+=("$1"); shift; done
shift
out_a=$(mktemp) out_b=$(mktemp)
trap 'rm -f "$out_a" "$out_b"' EXIT
"${a[@]}" >"$out_a" || { echo "same_output: '${a[*]}' failed"; exit 1; }
"$@" >"$out_b" || { echo "same_output: '$*' failed"; exit 1; }
[ -s "$out_a" ] || { echo "same_output: '${a[*]}' printed nothing"; exit 1; }
diff -u --label "${a[0]##*/}" --label "${1##*/}" "$out_a" "$out_b" | head -n 60
cmp -s "$out_a" "$out_b"
