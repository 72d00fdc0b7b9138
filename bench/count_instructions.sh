#!/bin/bash
# Instructions per output of each benchmark row, counted by callgrind on the
# real paths: bench_resample --calls 2 less --calls 1 is one call of the row's
# 10-second input (setup and the sweep cancel out), divided by the outputs
# the call makes (frames for conversions, samples for the open rows).
#   bench/count_instructions.sh [BUILD] [MODULE.o]   (default: build, its tavrik.o and the baseline)
set -euo pipefail
build=${1:-build}
modules=("${2:-$build/out/tavrik.o}")
[[ $# -ge 2 ]] || modules+=("$build/out/tavrik_base.o")
bench=$build/bench/bench_resample
rows=("mono 16-bit 22050" "mono 16-bit 8000" "mono 16-bit 48000" "stereo 16-bit 48000"
      "mono 8-bit 11025" "mono 16-bit 44100" "stereo 16-bit 44100" "open: 8-bit" "open: float32")

collected() {  # module row calls -> instructions of the whole run
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" "$1" \
    "$build/out/tavrik_general.o" "$build/out/tavrik_base.o" --calls "$3" --only "$2" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
outputs() {  # module row -> outputs of one call
  "$bench" "$1" "$build/out/tavrik_general.o" "$build/out/tavrik_base.o" --calls 1 --only "$2" |
    sed -n 's/.*: \([0-9]*\) output.*/\1/p'
}

printf '%-22s' "row"
for m in "${modules[@]}"; do printf ' %14s' "$(basename "$m")"; done
printf '\n'
for row in "${rows[@]}"; do
  printf '%-22s' "$row"
  for m in "${modules[@]}"; do
    one=$(collected "$m" "$row" 1)
    two=$(collected "$m" "$row" 2)
    n=$(outputs "$m" "$row")
    awk -v a="$one" -v b="$two" -v n="$n" 'BEGIN { printf " %14.2f", (b - a) / n }'
  done
  printf '\n'
done
