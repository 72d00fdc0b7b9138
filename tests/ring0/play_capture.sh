#!/bin/bash
# play_capture.sh RING0 MODHOST TAVRIK_O CARD WORKDIR FILE.wav...
# Plays the files on CARD (ring0 --play=CARD) in the ring-0 kernel, one after
# the other, with QEMU capturing what the card played, and fails unless the
# boot passes, the AC97 or the HDA converter reads back 44100 Hz, and the
# capture's data equals the data `modhost wav -o` writes for the files, one
# after the other, byte for byte; on HDA each file may be followed by the
# zero frames of QEMU's codec's last pull (same_wav_data.py --zero-tails),
# and QEMU's codec must have been sent a pin widget control with the output
# enabled (it plays whatever the pin says, so only its verb log shows it).
# Ends with a line of figures per file (bytes played, the zero tail on HDA,
# the guest's playback time against the audio's length) and one for the
# boot (bit-exact, wall time).
set -u
. "$(dirname "$0")/../support/modhost_references.sh"
ring0=$1 modhost=$2 tavrik=$3 card=$4 work=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
capture=$work/capture.wav log=$work/ring0.txt
rm -f "$capture"
make_references "$modhost" "$tavrik" "$work" "$@"
name=${card%%:*} # the kernel's name for the card: hda for every HDA model
compare=()
[ "$name" = hda ] && compare=(--zero-tails)
start=$(date +%s%N)
RING0_HDA_CODEC_DEBUG=2 "$ring0" --play="$card" --capture="$capture" "$tavrik" "$@" >"$log" 2>&1
status=$?
wall_ms=$((($(date +%s%N) - start) / 1000000))
ok=1
[ $status -eq 0 ] || { echo "play_capture: ring0 exited with $status"; ok=0; }
exact=no comparison=$work/compare.txt
if [ -f "$capture" ] && python3 "$here/same_wav_data.py" "${compare[@]}" "$capture" "${references[@]}" >"$comparison"; then
  exact=yes
else
  ok=0
fi
k=0
for wav in "$@"; do
  file=${wav##*/}
  k=$((k + 1))
  played=$(grep -E "^ring0: play: $file on $name: " "$log")
  [ -n "$played" ] || { echo "play_capture: no playback line for $file on $card"; ok=0; continue; }
  if [ "$name" != sb16 ] && ! grep -q ", rate 44100 read back, " <<<"$played"; then
    echo "play_capture: the $name card did not read back 44100 Hz for $file"
    ok=0
  fi
  bytes=$(sed -nE 's/.*: ([0-9]+) bytes in .*/\1/p' <<<"$played")
  timing=$(sed -nE 's/.*, ([0-9]+ ms of audio in [0-9]+ ms of ticks)$/\1/p' <<<"$played")
  tail=$(sed -nE "s/^same_wav_data: reference $k: .* then ([0-9]+ zero frames).*/, then \1/p" "$comparison")
  echo "play_capture: $file on $card: $bytes bytes played$tail, $timing"
done
cat "$comparison"
# QEMU's codec names the line-out pin "out"; a control without bit 6 (out
# enable), or none at all, leaves a real pin silent.
if [ "$name" = hda ]; then
  controls=$(sed -nE 's/.*nid [0-9]+ \(out\), verb 0x707, payload (0x[0-9a-f]+)$/\1/p' "$log")
  enabled=no
  for c in $controls; do (((c & 0x40) != 0)) && enabled=yes; done
  echo "play_capture: pin widget controls QEMU's codec received for its output pin: ${controls:-none}"
  [ $enabled = yes ] || { echo "play_capture: the output pin was never enabled"; ok=0; }
fi
echo "play_capture: on $card: bit-exact $exact, boot ${wall_ms} ms wall"
[ $ok -eq 1 ] && exit 0
echo "---- ring0 output"
cat "$log"
exit 1
