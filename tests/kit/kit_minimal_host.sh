#!/bin/bash
# kit_minimal_host.sh SYSROOT WORK UNKNOWN_IMPORTS_O WAV...: builds the
# installed example host with its Makefile from SYSROOT alone, runs it on
# each WAV with an output file, and fails unless its report, exit status and
# output WAV are those of the installed `modhost wav` on the same file, and
# unless it refuses UNKNOWN_IMPORTS_O naming both its unknown symbols.
set -u
root=$1 work=$2 unknown=$3
shift 3
mkdir -p "$work"
make -s -C "$root/share/tavrik/examples/minimal_host" SYSROOT="$root" OUT="$work" || exit 1
ok=1
refusal=$("$work/minimal_host" "$unknown" "$1" 2>&1)
status=$?
if [ $status -ne 1 ] || ! grep -q 'unknown symbol `memcpy`, `printk`$' <<<"$refusal"; then
  echo "kit_minimal_host: status $status for $unknown: $refusal"
  ok=0
fi
for wav in "$@"; do
  name=$(basename "$wav" .wav)
  "$work/minimal_host" "$root/lib/modules/tavrik.o" "$wav" "$work/out.wav" >"$work/$name.mine" 2>/dev/null
  echo "status $?" >>"$work/$name.mine"
  "$root/bin/modhost" wav "$root/lib/modules/tavrik.o" "$wav" -o "$work/ref.wav" >"$work/$name.ref" 2>/dev/null
  echo "status $?" >>"$work/$name.ref"
  sed -i "s|$work/ref.wav|$work/out.wav|" "$work/$name.ref"
  if ! diff -u "$work/$name.ref" "$work/$name.mine"; then
    echo "kit_minimal_host: $name: the example host's report differs from modhost wav's"
    ok=0
  elif [ -f "$work/ref.wav" ] && ! cmp "$work/ref.wav" "$work/out.wav"; then
    echo "kit_minimal_host: $name: the example host's WAV differs from modhost wav's"
    ok=0
  fi
  rm -f "$work/ref.wav" "$work/out.wav"
done
[ $ok -eq 1 ] && echo "kit_minimal_host: $# files, same answers as modhost wav"
[ $ok -eq 1 ]
