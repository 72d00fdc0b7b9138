#!/usr/bin/env bash
# The module used end to end by kernel code: the ring-0 kernel opens the
# demo sweep with tavrik.o, converts it, plays the buffer on an AC97 and
# frees it, while QEMU records what the card played. The recording's data is
# compared with the user-space conversion of 20-wav.sh, and its spectrogram
# drawn beside the other two in BUILD/demo/.
set -uo pipefail
build=${1:-build}
out=$build/out
pictures=$build/demo
sweep=$pictures/sweep-u8-22050-mono.wav
converted=$pictures/sweep-u8-22050-mono-44100-stereo.wav
for need in "$out/ring0" "$out/tavrik.o" "$sweep" "$converted"; do
  if [ ! -e "$need" ]; then
    echo "50-play: $need is missing (run make, then 20-wav.sh)" >&2
    exit 1
  fi
done
same_data=$(dirname "$0")/../../tests/ring0/same_wav_data.py
capture=$pictures/sweep-ring0-ac97.wav

echo "== The sweep played in ring 0 on an AC97, captured by QEMU"
echo "-- ring0 --play=ac97 --capture=$capture tavrik.o ${sweep##*/}"
"$out/ring0" --play=ac97 --capture="$capture" "$out/tavrik.o" "$sweep" | grep -E '^ring0: (play|ac97|heap|verdict)'
echo "-- exit status ${PIPESTATUS[0]}"
if python3 "$same_data" "$capture" "$converted" >/dev/null; then
  echo "-- the capture's data equals modhost's conversion byte for byte"
else
  echo "-- the capture's data differs from modhost's conversion:"
  python3 "$same_data" "$capture" "$converted"
fi
sox "$capture" -n remix 1 spectrogram -x 800 -y 257 -z 100 \
  -t "sweep as the AC97 played it in ring 0 (left)" -o "$pictures/sweep-ring0-ac97.png"
echo "-- spectrogram: $pictures/sweep-ring0-ac97.png"
echo "-- to hear a file: build/out/ring0 --play build/out/tavrik.o FILE.wav"
exit 0
