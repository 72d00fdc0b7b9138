#!/usr/bin/env bash
# The module used end to end by kernel code: the ring-0 kernel opens the
# demo sweep with tavrik.o, converts it, plays the buffer on an AC97, then
# on Intel HD Audio, and frees it, while QEMU records what the card played.
# Each recording's data is compared with the user-space conversion of
# 20-wav.sh (on HDA the zero frames of QEMU's codec's last pull may follow
# it), and its spectrogram drawn beside the other two in BUILD/demo/.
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

# play CARD NAME [COMPARE_OPTION]: the sweep on ring0 --play=CARD, captured
# into BUILD/demo/sweep-ring0-CARD.wav and compared.
play() {
  local card=$1 name=$2 capture=$pictures/sweep-ring0-$1.wav
  shift 2
  echo "== The sweep played in ring 0 on $name, captured by QEMU"
  echo "-- ring0 --play=$card --capture=$capture tavrik.o ${sweep##*/}"
  "$out/ring0" --play="$card" --capture="$capture" "$out/tavrik.o" "$sweep" |
    grep -E "^ring0: (play|$card|heap|verdict)"
  echo "-- exit status ${PIPESTATUS[0]}"
  if python3 "$same_data" "$@" "$capture" "$converted" >"$pictures/compare-$card.txt"; then
    echo "-- the capture's data equals modhost's conversion byte for byte"
  else
    echo "-- the capture's data differs from modhost's conversion:"
  fi
  cat "$pictures/compare-$card.txt"
  sox "$capture" -n remix 1 spectrogram -x 800 -y 257 -z 100 \
    -t "sweep as the $name played it in ring 0 (left)" -o "$pictures/sweep-ring0-$card.png"
  echo "-- spectrogram: $pictures/sweep-ring0-$card.png"
}
play ac97 AC97
play hda "HD Audio controller" --zero-tails
echo "-- to hear a file: build/out/ring0 --play build/out/tavrik.o FILE.wav"
exit 0
