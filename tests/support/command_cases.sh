# command_cases.sh: sourced by the command-fault tests of ring0 and linuxhost.
# run_command_cases CASES [CHECK]: CASES holds a line per case, "NAME STATUS
# PATTERN": the function NAME is run, and must exit with STATUS and print a
# line matching PATTERN (an extended regular expression, whole line); a
# line it prints starting "fault: " is a further fault. CHECK, when given,
# is called as CHECK NAME OUTPUT and prints any fault of its own. Each case
# that fails is shown with its output; returns 0 when none did.
run_command_cases() {
  local cases=$1 check=${2:-} ok=0 name status pattern out got fault extra
  while read -r name status pattern; do
    [ -n "$name" ] || continue
    out=$("$name" 2>&1)
    got=$?
    fault=
    [ "$got" -eq "$status" ] || fault="exit status $got, expected $status"
    grep -Eqx -- "$pattern" <<<"$out" || fault="${fault:+$fault; }no line matches $pattern"
    if [ -n "$check" ]; then
      extra=$("$check" "$name" "$out")
      [ -z "$extra" ] || fault="${fault:+$fault; }$extra"
    fi
    if grep -q '^fault: ' <<<"$out"; then
      fault="${fault:+$fault; }$(grep '^fault: ' <<<"$out" | tr '\n' ' ')"
    fi
    if [ -n "$fault" ]; then
      printf 'command_faults: %s: %s\n---- output\n%s\n----\n' "$name" "$fault" "$out"
      ok=1
    fi
  done <<<"$cases"
  return $ok
}

# ends_soon NAME PID: a fault if PID (the command NAME) runs on for 5 s; then
# it is killed.
ends_soon() {
  for _ in $(seq 50); do kill -0 "$2" 2>/dev/null || return 0; sleep 0.1; done
  echo "fault: $1 still runs 5 s after the signal"
  kill -KILL "$2"
}

# stopped_by SIGNAL NAME ARG...: runs `env ARG...` (the command NAME) in the
# background until the caller's qemu_left finds its QEMU, sends it SIGNAL,
# and prints its output and a fault if it or its QEMU runs on; returns its
# status. Started in the background, a shell ignores SIGINT for it; env gives
# it back. Its output goes to $dir/stopped: a QEMU left behind would hold a
# pipe open.
stopped_by() {
  local signal=$1 name=$2 pid status left
  shift 2
  env --default-signal=INT "$@" >"$dir/stopped" 2>&1 &
  pid=$!
  for _ in $(seq 100); do qemu_left >/dev/null && break; sleep 0.1; done
  kill -s "$signal" "$pid"
  ends_soon "$name" "$pid"
  wait "$pid"
  status=$?
  cat "$dir/stopped"
  sleep 0.2
  left=$(qemu_left) && { echo "fault: QEMU still runs"; kill $left; }
  return $status
}
