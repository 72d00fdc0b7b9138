#!/bin/bash
# check_cut_pack.sh CASE_TRANSCRIPT TAVRIK_O PACK
# The runner reads a pack through the bounds-checked reader: the pack cut
# inside its header, inside a case's fields and inside a byte string must each
# end the transcript with "cases malformed: WHY" and status 1, never a read
# past the end.
set -u
transcript=$1 module=$2 pack=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ok=1
check() {  # BYTES REASON
  head -c "$1" "$pack" >"$dir/cut.pack"
  out=$("$transcript" "$module" "$dir/cut.pack" 2>&1)
  status=$?
  last=$(tail -n 1 <<<"$out")
  if [ $status -ne 1 ] || [ "$last" != "cases malformed: $2" ]; then
    echo "check_cut_pack: cut to $1 bytes: status $status, last line: $last (expected: cases malformed: $2)"
    ok=0
  fi
}
check 3 "shorter than the pack header"
check 9 "field runs past the end"
check 200 "byte string runs past the end"
[ $ok -eq 1 ]
