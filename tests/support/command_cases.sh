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
