#!/bin/bash
# kit_embedded_module.sh SYSROOT WORK WAV...: builds the installed example
# that links tavrik.o into its own image (.incbin) from SYSROOT alone,
# checks that the bytes in its image are the installed object's, and that on
# each WAV it prints modhost wav's lines for the record and exits as it does.
set -u
root=$1 work=$2
shift 2
fail() { echo "kit_embedded_module: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
make -s -C "$root/share/tavrik/examples/embedded_module" SYSROOT="$root" OUT="$work" || fail "the example does not build"
objcopy -O binary --only-section=embedded_module "$work/embedded_host" "$work/embedded.bin" ||
  fail "no embedded_module section in the example's image"
cmp "$work/embedded.bin" "$root/lib/modules/tavrik.o" || fail "the image's module bytes are not lib/modules/tavrik.o"
for wav in "$@"; do
  "$work/embedded_host" "$wav" >"$work/mine" 2>&1
  mine=$?
  "$root/bin/modhost" wav "$root/lib/modules/tavrik.o" "$wav" 2>&1 |
    grep -Ev '^(bits_per_sample|data_size|owns_data): ' >"$work/ref"
  ref=${PIPESTATUS[0]}
  [ "$ref" -le 1 ] || fail "modhost wav $wav: status $ref"
  diff -u "$work/ref" "$work/mine" || fail "$(basename "$wav"): the embedded host's lines differ from modhost wav's"
  [ "$mine" -eq "$ref" ] || fail "$(basename "$wav"): status $mine, modhost wav's $ref"
done
echo "kit_embedded_module: the module in the image is lib/modules/tavrik.o; $# files as modhost wav"
