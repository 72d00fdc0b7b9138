#!/bin/bash
# transcript.sh RING0 FILE...: boots the files with the ring0 command
# (timer case off) and prints the case runner's transcript, the lines between
# the kernel's "transcript begins" and "transcript ends" marks. Fails, with
# the whole output on standard error, unless the boot passed.
set -u
ring0=$1
shift
out=$("$ring0" --no-timer "$@" 2>&1)
status=$?
if [ $status -ne 0 ]; then
  echo "$out" >&2
  echo "transcript: ring0 exited with $status" >&2
  exit 1
fi
sed -n '/^ring0: transcript begins$/,/^ring0: transcript ends$/p' <<<"$out" | sed '1d;$d'
