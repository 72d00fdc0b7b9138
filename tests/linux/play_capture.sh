#!/bin/bash
# play_capture.sh LINUXHOST MODHOST TAVRIK_O CARD WORKDIR [--ko=FILE] [--player=FILE] FILE.wav...
# Plays the files on CARD with `linuxhost --play` (Debian's own driver, the
# buffers the module returned inside the kernel) while QEMU captures what
# the card played, and fails unless the boot passes, the kernel's own
# account of the stream says S16_LE, 2 channels, 44100 Hz, and the capture
# is the data `modhost wav -o` writes for the files, one after the other,
# byte for byte, followed only by zero frames. Ends with a line per file
# (bytes handed on) and one for the boot (bit-exact, zero tail, wall time).
set -u
. "$(dirname "$0")/../support/modhost_references.sh"
linuxhost=$1 modhost=$2 tavrik=$3 card=$4 work=$5
shift 5
options=()
while [ $# -gt 0 ] && [[ $1 == --* ]]; do options+=("$1"); shift; done
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
capture=$work/capture.wav log=$work/linuxhost.txt
rm -f "$capture"
make_references "$modhost" "$tavrik" "$work" "$@"
start=$(date +%s%N)
"$linuxhost" --play="$card" --capture="$capture" --log="$work/console.log" "${options[@]}" "$@" \
  >"$log" 2>&1
status=$?
wall_ms=$((($(date +%s%N) - start) / 1000000))
ok=1
[ $status -eq 0 ] || { echo "play_capture: linuxhost exited with $status"; ok=0; }
# What the driver was set to, in the kernel's words (/proc/asound).
for want in "format: S16_LE" "channels: 2" "rate: 44100 (44100/1)"; do
  grep -qx "linuxhost: play: hw_params $want" "$log" ||
    { echo "play_capture: the kernel does not report \"$want\" for the stream"; ok=0; }
done
for wav in "$@"; do
  bytes=$(grep -m1 -F "tavrik_linux: play: $wav: " "$log" | sed -nE 's/.*: ([0-9]+) bytes handed on .*/\1/p')
  [ -n "$bytes" ] || { echo "play_capture: no buffer handed on for $wav"; ok=0; continue; }
  echo "play_capture: ${wav##*/} on $card: $bytes bytes handed on"
done
if [ -f "$capture" ] && compared=$(python3 "$here/../ring0/same_wav_data.py" --zero-tail "$capture" \
  "${references[@]}"); then
  tail=$(sed -nE 's/.*then ([0-9]+) zero frames$/\1/p' <<<"$compared")
  echo "play_capture: on $card: bit-exact yes, then ${tail:-0} zero frames, boot ${wall_ms} ms wall"
else
  echo "${compared:-play_capture: no capture}"
  echo "play_capture: on $card: bit-exact no, boot ${wall_ms} ms wall"
  ok=0
fi
[ $ok -eq 1 ] && exit 0
echo "---- linuxhost output"
cat "$log"
exit 1
