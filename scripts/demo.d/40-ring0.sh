#!/usr/bin/env bash
# The shipped modules in ring 0: the test kernel boots under QEMU with
# tavrik.o and two WAV files from tests/data, then with debug.o in both abort
# modes, then with a fixture whose deep recursion runs into the guard page
# below its 4 KiB call stack.
set -uo pipefail
build=${1:-build}
out=$build/out
for need in "$out/ring0" "$out/ring0.elf" "$out/tavrik.o" "$out/debug.o"; do
  if [ ! -e "$need" ]; then
    echo "40-ring0: $need is missing (run make first)" >&2
    exit 1
  fi
done
data=$(dirname "$0")/../../tests/data

echo "== ring 0: tavrik.o with two WAV files, the timer case, stack marks"
"$out/ring0" "$out/tavrik.o" "$data/sox_u8_mono_8000.wav" "$data/sox_s16_stereo_22050.wav"
echo "-- exit status $?"

echo "== ring 0: debug.o, abort returns, then abort halts"
"$out/ring0" --no-timer "$out/debug.o"
echo "-- exit status $?"
"$out/ring0" --no-timer --abort=halt "$out/debug.o"
echo "-- exit status $? (3: the abort halted the kernel)"

fixture=$build/tools/testkernel/fixtures/deep_recursion.o
if [ -e "$fixture" ]; then
  echo "== ring 0: a module recursing past its call stack"
  "$out/ring0" --no-timer "$fixture"
  echo "-- exit status $? (1: the kernel caught it)"
fi
exit 0
