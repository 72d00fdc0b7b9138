#!/bin/bash
# command_faults.sh RING0 TAVRIK_O WAV: the ring0 command against a user's
# bad day: bad options, paths that are directories, inputs too large, a full
# disk, a capture over its own input, a lost standard output, a gdb port in
# use, ^C and SIGTERM. Each case must exit with its status and print a line
# matching its pattern; a case's function reports any further fault on a
# line starting "fault: ".
set -u
. "$(dirname "$0")/../support/command_cases.sh"
ring0=$1 tavrik=$2 wav=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$tavrik" "$dir/marker.o"

# A capture under a file size limit, a full disk's stand-in: QEMU's writes
# fail (SIGXFSZ ignored, so it gets EFBIG), the boot itself passes.
capture_cut() {
  echo old >"$dir/out.wav"
  (trap '' XFSZ; ulimit -f 8; "$ring0" --play --capture="$dir/out.wav" "$tavrik" "$wav")
  local status=$?
  [ "$(cat "$dir/out.wav")" = old ] || echo "fault: the old capture was changed"
  [ -z "$(find "$dir" -name '.out.wav.*')" ] || echo "fault: a temporary file was left beside the capture"
  return $status
}
capture_to_dev_full() { "$ring0" --play --capture=/dev/full "$tavrik" "$wav"; }
capture_over_input() {
  cp "$wav" "$dir/in.wav"
  "$ring0" --play --capture="$dir/in.wav" "$tavrik" "$dir/in.wav"
  local status=$?
  cmp -s "$wav" "$dir/in.wav" || echo "fault: the input was changed"
  return $status
}
stdout_lost() { "$ring0" --no-timer "$tavrik" "$wav" >/dev/full; }
timeout_not_a_number() { "$ring0" --timeout=abc "$tavrik"; }
timeout_negative() { "$ring0" --timeout=-1 "$tavrik"; }
input_is_directory() { mkdir -p "$dir/d.wav"; "$ring0" "$tavrik" "$dir/d.wav"; }
input_too_large() { truncate -s 200M "$dir/big.wav"; "$ring0" "$tavrik" "$dir/big.wav"; }
after_double_dash() { "$ring0" -- "$tavrik" --not-an-option.wav; }
# A port a dual-stack socket listens on, as another QEMU's gdb stub would.
gdb_port_in_use() {
  python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET6)
s.bind(("::", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(60)' >"$dir/port" &
  local holder=$! status
  for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
  "$ring0" --gdb="$(cat "$dir/port")" --timeout=20 "$tavrik"
  status=$?
  kill "$holder"
  return $status
}
# The processes of this test's QEMU runs: none may outlive its ring0.
qemu_left() { pgrep -f "qemu-system-i386 .*$dir/marker.o"; }
# The port ring0 printed in FILE, once something listens on it.
listened_port() {
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^ring0: waiting for gdb on port \([0-9]*\):.*/\1/p' "$1")
    [ -n "$port" ] && awk -v hex="$(printf ':%04X' "$port")" 'FNR > 1 && $4 == "0A" && $2 ~ hex "$" { found = 1 }
      END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null && break
    sleep 0.1
  done
  echo "$port"
}
# Two sessions at once without a port: each on a port of its own.
gdb_free_port() {
  local a b port_a port_b
  "$ring0" --gdb "$dir/marker.o" >/dev/null 2>"$dir/gdb_a" & a=$!
  port_a=$(listened_port "$dir/gdb_a")
  "$ring0" --gdb "$dir/marker.o" >/dev/null 2>"$dir/gdb_b" & b=$!
  port_b=$(listened_port "$dir/gdb_b")
  kill "$a" "$b"
  ends_soon ring0 "$a"
  ends_soon ring0 "$b"
  wait "$a" "$b"
  local left
  left=$(qemu_left) && { echo "fault: QEMU still runs"; kill $left; }
  echo "gdb ports $port_a and $port_b"
  [ -n "$port_a" ] && [ "$port_a" != "$port_b" ]
}
# ring0 --gdb waits for gdb for ever: only the signal ends it.
sigint() { stopped_by INT ring0 "$ring0" --gdb "$dir/marker.o"; }
sigterm() { stopped_by TERM ring0 "$ring0" --gdb "$dir/marker.o"; }

# case                  status  a line of its output (extended regex)
cases='
capture_cut             8  ring0: the capture could not be written whole \(8192 of [0-9]+ bytes\); .*/out.wav is left as it was
capture_to_dev_full     8  ring0: cannot write /dev/full: not a regular file .*
capture_over_input      2  ring0: the capture .*/in.wav is an input of the boot: it would be overwritten
stdout_lost             8  ring0: standard output could not be written
timeout_not_a_number    2  usage: ring0 .*
timeout_negative        2  ring0: --timeout takes whole seconds from 0 to [0-9]+, not .-1.
input_is_directory      6  ring0: .*/d.wav is a directory, not a file
input_too_large         6  ring0: .*/big.wav is 209715200 bytes; the guest holds at most [0-9]+ bytes of files
after_double_dash       6  ring0: no such file: --not-an-option.wav
gdb_port_in_use         9  ring0: QEMU did not start: -gdb tcp::[0-9]+: .*Address already in use
gdb_free_port           0  gdb ports [0-9]+ and [0-9]+
sigint                130  ring0: stopped by SIGINT, QEMU with it
sigterm               143  ring0: stopped by SIGTERM, QEMU with it
'
# A case that failed must not say the boot passed.
says_pass() {
  [ "$1" = capture_cut ] || ! grep -qx 'ring0: verdict pass' <<<"$2" || echo "it says pass"
}
run_command_cases "$cases" says_pass
