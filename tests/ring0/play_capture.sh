#!/bin/bash
# play_capture.sh RING0 MODHOST TAVRIK_O CARD FILE.wav WORKDIR
# Plays FILE.wav on CARD in the ring-0 kernel with QEMU capturing what the
# card played, and fails unless the boot passes, the AC97 reads back 44100
# Hz, and the capture's data equals `modhost wav -o`'s byte for byte. Ends
# with one line of figures: bytes played, bit-exact, boot wall time, and the
# guest's playback time against the file's duration.
set -u
ring0=$1 modhost=$2 tavrik=$3 card=$4 wav=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
name=${wav##*/}
mkdir -p "$work"
reference=$work/reference.wav capture=$work/capture.wav log=$work/ring0.txt
rm -f "$capture"
"$modhost" wav "$tavrik" "$wav" -o "$reference" >"$work/modhost.txt" 2>&1 ||
  { echo "play_capture: modhost wav failed on $name"; cat "$work/modhost.txt"; exit 1; }
start=$(date +%s%N)
"$ring0" --play="$card" --capture="$capture" "$tavrik" "$wav" >"$log" 2>&1
status=$?
wall_ms=$((($(date +%s%N) - start) / 1000000))
ok=1
[ $status -eq 0 ] || { echo "play_capture: ring0 exited with $status"; ok=0; }
played=$(grep -E "^ring0: play: $name on $card: " "$log")
[ -n "$played" ] || { echo "play_capture: no playback line for $name on $card"; ok=0; }
if [ "$card" = ac97 ] && ! grep -q ", rate 44100 read back, " <<<"$played"; then
  echo "play_capture: the AC97 did not read back 44100 Hz"
  ok=0
fi
exact=no
if [ -f "$capture" ] && python3 "$here/same_wav_data.py" "$capture" "$reference"; then exact=yes; else ok=0; fi
bytes=$(sed -nE 's/.*: ([0-9]+) bytes in .*/\1/p' <<<"$played")
timing=$(sed -nE 's/.*, ([0-9]+ ms of audio in [0-9]+ ms of ticks)$/\1/p' <<<"$played")
echo "play_capture: $name on $card: ${bytes:-?} bytes played, bit-exact $exact, boot ${wall_ms} ms wall, ${timing:-no timing}"
[ $ok -eq 1 ] && exit 0
echo "---- ring0 output"
cat "$log"
exit 1
