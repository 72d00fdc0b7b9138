#!/bin/bash
# command_faults.sh LINUXHOST WAV: the linuxhost command against bad
# options and paths, a log over its input or on a device, a lost standard
# output (the one case that boots), ^C and SIGTERM. Each case must exit with
# its status and print a line matching its pattern; a case's function
# reports any further fault on a line starting "fault: ".
set -u
. "$(dirname "$0")/../support/command_cases.sh"
linuxhost=$1 wav=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The work folder, and with it QEMU's command line, holds this marker.
mkdir "$dir/marker"

timeout_not_a_number() { "$linuxhost" --timeout=abc "$wav"; }
input_is_directory() { mkdir -p "$dir/d.wav"; "$linuxhost" "$dir/d.wav"; }
input_too_large() { truncate -s 65M "$dir/big.wav"; "$linuxhost" "$dir/big.wav"; }
after_double_dash() { "$linuxhost" -- --not-an-option.wav; }
log_over_input() {
  cp "$wav" "$dir/in.wav"
  "$linuxhost" --log="$dir/in.wav" "$dir/in.wav"
}
log_to_dev_full() { "$linuxhost" --log=/dev/full "$wav"; }
# The boot passes; its transcript cannot be written. The log is whole.
stdout_lost() {
  echo old >"$dir/console.log"
  "$linuxhost" --log="$dir/console.log" "$wav" >/dev/full
  local status=$?
  grep -q '^tavrik_linux: verdict pass' "$dir/console.log" || echo "fault: the log is not the console"
  return $status
}
qemu_left() { pgrep -f "qemu-system-i386 .*$dir/marker"; }
sigint() { stopped_by INT linuxhost TMPDIR="$dir/marker" "$linuxhost" "$wav"; }
sigterm() { stopped_by TERM linuxhost TMPDIR="$dir/marker" "$linuxhost" "$wav"; }

# case                  status  a line of its output (extended regex)
cases='
timeout_not_a_number    2  usage: linuxhost .*
input_is_directory      6  linuxhost: .*/d.wav is a directory, not a file
input_too_large         6  linuxhost: .*/big.wav is 68157440 bytes; the guest reads at most [0-9]+ bytes of a file
after_double_dash       6  linuxhost: no such file: --not-an-option.wav
log_over_input          2  linuxhost: the log .*/in.wav is an input of the boot: it would be overwritten
log_to_dev_full         8  linuxhost: cannot write /dev/full: not a regular file .*
stdout_lost             8  linuxhost: standard output could not be written
sigint                130  linuxhost: stopped by SIGINT, QEMU with it
sigterm               143  linuxhost: stopped by SIGTERM, QEMU with it
'
run_command_cases "$cases"
