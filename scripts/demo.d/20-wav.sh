#!/usr/bin/env bash
# The road of a WAV file: SoX makes two small samples (an 8-bit 22050 Hz mono
# tone sweep and a float 48000 Hz stereo chord), the stand-in host loads the
# built tavrik.o and runs tavrik_open, tavrik_to_stereo16 and tavrik_close on
# each, and soxi shows that what comes out is a plain 44100 Hz stereo 16-bit
# file any player opens. SoX draws the sweep's spectrogram before and after
# the conversion into BUILD/demo/, and leaves the sweep and its conversion
# there for the ring-0 playback that follows.
set -euo pipefail
build=${1:-build}

modhost=$build/out/modhost
module=$build/out/tavrik.o
for need in "$modhost" "$module"; do
  if [ ! -e "$need" ]; then
    echo "20-wav: $need is missing (run make first)" >&2
    exit 1
  fi
done

modhost=$(realpath "$modhost")
module=$(realpath "$module")
pictures=$(realpath "$build")/demo
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -n -r 22050 -c 1 -b 8 -e unsigned-integer sweep-u8-22050-mono.wav \
  synth 1.5 sine 200:4000 vol 0.7
sox -n -r 48000 -c 2 -b 32 -e floating-point chord-f32-48000-stereo.wav \
  synth 1 sine 440 sine 660 vol 0.5

echo "== A WAV file's road: tavrik_open, tavrik_to_stereo16, tavrik_close"
for input in sweep-u8-22050-mono.wav chord-f32-48000-stereo.wav; do
  output="${input%.wav}-44100-stereo.wav"
  echo "-- $input: $(soxi -e "$input"), $(soxi -b "$input")-bit," \
    "$(soxi -r "$input") Hz, $(soxi -c "$input") ch, $(soxi -d "$input")"
  echo "-- modhost wav tavrik.o $input -o $output"
  # The record, the console lines, the conversion and what is left on the
  # heap at unload ("0 blocks left": nothing).
  "$modhost" wav "$module" "$input" -o "$output"
  echo "-- soxi $output"
  soxi "$output" | grep -E 'Channels|Sample Rate|Precision|Duration|Sample Encoding'
done

# The sweep as it went in and as it came out (the left channel): the tone's
# line should run on unchanged, and the faint mirror images above 11025 Hz are
# what linear interpolation leaves behind.
echo "== Spectrograms of the sweep"
sox sweep-u8-22050-mono.wav -n spectrogram -x 800 -y 257 -z 100 \
  -t "sweep, 8-bit mono 22050 Hz, as read" -o "$pictures/sweep-before.png"
sox sweep-u8-22050-mono-44100-stereo.wav -n remix 1 spectrogram -x 800 -y 257 -z 100 \
  -t "sweep after tavrik_to_stereo16, 44100 Hz (left)" -o "$pictures/sweep-after.png"
cp sweep-u8-22050-mono.wav sweep-u8-22050-mono-44100-stereo.wav "$pictures/"
echo "-- before: $pictures/sweep-before.png"
echo "-- after:  $pictures/sweep-after.png"
