#!/bin/bash
# play_capture.sh RING0 MODHOST TAVRIK_O CARD WORKDIR FILE.wav...
# Plays the files on CARD in the ring-0 kernel, one after the other, with
# QEMU capturing what the card played, and fails unless the boot passes, the
# AC97 reads back 44100 Hz, and the capture's data equals the data `modhost
# wav -o` writes for the files, one after the other, byte for byte. Ends
# with a line of figures per file (bytes played, the guest's playback time
# against the audio's length) and one for the boot (bit-exact, wall time).
set -u
ring0=$1 modhost=$2 tavrik=$3 card=$4 work=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
capture=$work/capture.wav log=$work/ring0.txt
rm -f "$capture"
references=()
for wav in "$@"; do
  reference=$work/reference-${#references[@]}.wav
  "$modhost" wav "$tavrik" "$wav" -o "$reference" >"$work/modhost.txt" 2>&1 ||
    { echo "play_capture: modhost wav failed on $wav"; cat "$work/modhost.txt"; exit 1; }
  references+=("$reference")
done
start=$(date +%s%N)
"$ring0" --play="$card" --capture="$capture" "$tavrik" "$@" >"$log" 2>&1
status=$?
wall_ms=$((($(date +%s%N) - start) / 1000000))
ok=1
[ $status -eq 0 ] || { echo "play_capture: ring0 exited with $status"; ok=0; }
for wav in "$@"; do
  name=${wav##*/}
  played=$(grep -E "^ring0: play: $name on $card: " "$log")
  [ -n "$played" ] || { echo "play_capture: no playback line for $name on $card"; ok=0; continue; }
  if [ "$card" = ac97 ] && ! grep -q ", rate 44100 read back, " <<<"$played"; then
    echo "play_capture: the AC97 did not read back 44100 Hz for $name"
    ok=0
  fi
  bytes=$(sed -nE 's/.*: ([0-9]+) bytes in .*/\1/p' <<<"$played")
  timing=$(sed -nE 's/.*, ([0-9]+ ms of audio in [0-9]+ ms of ticks)$/\1/p' <<<"$played")
  echo "play_capture: $name on $card: $bytes bytes played, $timing"
done
exact=no
if [ -f "$capture" ] && python3 "$here/same_wav_data.py" "$capture" "${references[@]}"; then
  exact=yes
else
  ok=0
fi
echo "play_capture: on $card: bit-exact $exact, boot ${wall_ms} ms wall"
[ $ok -eq 1 ] && exit 0
echo "---- ring0 output"
cat "$log"
exit 1
