#!/bin/bash
# play_fault.sh PATTERN -- PLAY_CAPTURE_ARGS...: runs play_capture.sh with a
# planted fault and fails unless it fails with a line matching PATTERN (an
# extended regular expression) among its output. Prints that line.
set -u
pattern=$1
shift 2
here=$(cd "$(dirname "$0")" && pwd)
out=$(bash "$here/play_capture.sh" "$@" 2>&1)
status=$?
if [ $status -eq 0 ]; then
  echo "play_fault: the playback test passed; it should have failed"
  echo "$out"
  exit 1
fi
line=$(grep -E -m1 -- "$pattern" <<<"$out") || { echo "play_fault: no line matches $pattern"; echo "$out"; exit 1; }
echo "play_fault: caught: $line"
