#!/bin/bash
# kit_hello_module.sh SYSROOT WORK EXPECT_BOOT: builds the installed example
# module with its Makefile from SYSROOT alone (the kit's link rule audits
# it), loads it in the installed modhost, then boots it with the installed
# ring0 and calls its own export.
set -u
root=$1 work=$2 expect=$3
mkdir -p "$work"
make -s -C "$root/share/tavrik/examples/hello_module" SYSROOT="$root" OUT="$work" >/dev/null || exit 1
out=$("$root/bin/modhost" load "$work/hello.o") || { echo "$out"; exit 1; }
grep -qx '\[HELLO\] loaded, built with the tavrik [0-9.]* kit' <<<"$out" || { echo "$out"; exit 1; }
bash "$expect" "$root/bin/ring0" 0 --call hello_answer "$work/hello.o" -- \
  "ring0: call hello.o hello_answer returned 42, stack [0-9]+ of 4096 bytes" \
  "ring0: heap: 0 blocks left" "ring0: verdict pass"
