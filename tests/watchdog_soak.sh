#!/bin/bash
# tests/watchdog_soak.sh MODHOST PRINTF_LOOP_O RUNS [PARALLEL]
#
# Runs `modhost load --timeout=1` on a module that loops over printf RUNS
# times with its output to each of a file, a pipe and a pseudo-terminal
# (PARALLEL runs at once, 4 by default). Every run must end by itself within
# 20 s with exit 5 and the watchdog's line as the last line on standard
# error, stopped in the module's code. Prints one summary line per output
# kind; exits 1 when any run did not.
set -u
modhost=$1 module=$2 runs=$3 parallel=${4:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The watchdog's line, stopped in the module's own code (a stop that lands
# in a service waits and stops where the module called it, .text+0xd).
prefix="modhost load: $module: init_module ran longer than 1 s: stopped at "
in_module_code() {
  case $1 in
    "$prefix"*) grep -Eqx '\.text\+0x[0-9a-f]+ \(init_module\+0x[0-9a-f]+\)' <<<"${1#"$prefix"}" ;;
    *) return 1 ;;
  esac
}

# One run with standard output sent as $1 says; its status and last error
# line in $work/$2.status and $work/$2.err.
one() {
  how=$1 tag=$2
  case $how in
    file) timeout -s KILL 20 "$modhost" load --timeout=1 "$module" >"$work/$tag.out" 2>"$work/$tag.err" ;;
    pipe)
      { timeout -s KILL 20 "$modhost" load --timeout=1 "$module" 2>"$work/$tag.err"
        echo $? >"$work/$tag.status"; } | cat >/dev/null
      return ;;
    pty) timeout -s KILL 20 script -qec "'$modhost' load --timeout=1 '$module' 2>'$work/$tag.err'" /dev/null \
           </dev/null >/dev/null ;;
  esac
  echo $? >"$work/$tag.status"
  rm -f "$work/$tag.out"
}

failed=0
for how in file pipe pty; do
  i=0
  while [ $i -lt "$runs" ]; do
    j=0
    while [ $j -lt "$parallel" ] && [ $i -lt "$runs" ]; do
      one $how $how-$i &
      i=$((i + 1)) j=$((j + 1))
    done
    wait
  done
  bad=0 i=0
  while [ $i -lt "$runs" ]; do
    status=$(cat "$work/$how-$i.status")
    last=$(tail -n 1 "$work/$how-$i.err")
    if [ "$status" != 5 ] || ! in_module_code "$last"; then
      [ $bad -eq 0 ] && echo "$how run $i: status $status, last line: $last" >&2
      bad=$((bad + 1))
    fi
    i=$((i + 1))
  done
  echo "$how: $runs runs, $bad not stopped by the watchdog with exit 5"
  [ $bad -eq 0 ] || failed=1
done
exit $failed
