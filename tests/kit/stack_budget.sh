#!/bin/bash
# stack_budget.sh RING0 DOC MODULE FILE...: boots MODULE with the files in
# ring0 and fails unless the boot passes, every call of the module that ring0
# measured has a row in DOC's stack table (between "<!-- stack" and
# "<!-- /stack -->": | `CALL` | MEASURED | BUDGET |), none used more than
# its budget, and each used within STACK_DRIFT bytes of the figure the table
# gives as measured, so the page's figures stay those of the module as built
# and a change that makes a call's stack grow shows here.
set -u
ring0=$1 doc=$2 module=$3
shift 2
drift=${STACK_DRIFT:-64}
out=$("$ring0" "$@" 2>&1) || { echo "stack_budget: the boot failed"; echo "$out"; exit 1; }
table=$(sed -n '/^<!-- stack/,/^<!-- \/stack -->/p' "$doc")
name=$(basename "$module")
marks=$(sed -n "s/^ring0: stack $name \([a-z_0-9]*\): \([0-9]*\) of .*/\1 \2/p" <<<"$out")
[ -n "$marks" ] || { echo "stack_budget: no stack marks of $name"; echo "$out"; exit 1; }
ok=1
while read -r call used; do
  row=$(sed -n "s/^| \`$call\` | \([0-9]*\) | \([0-9]*\) |$/\1 \2/p" <<<"$table")
  read -r measured budget <<<"$row"
  if [ -z "$budget" ]; then
    echo "stack_budget: $call used $used bytes and has no row in $doc"; ok=0
  elif [ "$used" -gt "$budget" ]; then
    echo "stack_budget: $call used $used bytes, over its budget of $budget"; ok=0
  elif [ "$used" -gt $((measured + drift)) ] || [ "$used" -lt $((measured - drift)) ]; then
    echo "stack_budget: $call used $used bytes, $doc gives $measured as measured (more than $drift apart)"; ok=0
  else
    echo "stack_budget: $call $used of $budget bytes"
  fi
done <<<"$marks"
[ $ok -eq 1 ]
