#!/bin/bash
# same_refusal.sh MODHOST RING0 STATUS PATTERN MODULE
# Runs the module under both hosts (modhost load, then a ring0 boot) and
# fails unless each exits with STATUS and prints text matching PATTERN (an
# extended regular expression, within a line; anchor it with ^ and $ for a
# whole line), and the two hosts' matches are identical: the hosts enforce
# the contract in the same words. The outputs are shown on failure.
set -u
modhost=$1 ring0=$2 status=$3 pattern=$4 module=$5
ok=1
lines=()
for host in modhost ring0; do
  if [ $host = modhost ]; then
    out=$("$modhost" load "$module" 2>&1)
  else
    out=$("$ring0" --no-timer "$module" 2>&1)
  fi
  got=$?
  [ "$got" -eq "$status" ] || { echo "same_refusal: $host exited $got, expected $status"; ok=0; }
  line=$(grep -oE -- "$pattern" <<<"$out" | head -n 1)
  [ -n "$line" ] || { echo "same_refusal: no $host line matches $pattern"; ok=0; }
  lines+=("$line")
  outputs+=("---- $host output" "$out")
done
if [ $ok -eq 1 ] && [ "${lines[0]}" != "${lines[1]}" ]; then
  echo "same_refusal: the hosts differ:"
  printf '  modhost: %s\n  ring0:   %s\n' "${lines[0]}" "${lines[1]}"
  ok=0
fi
[ $ok -eq 1 ] && exit 0
printf '%s\n' "${outputs[@]}"
exit 1
