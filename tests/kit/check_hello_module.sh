#!/bin/bash
# check_hello_module.sh SYSROOT HELLO_O EXPECT_BOOT: the example module as
# built (by its Makefile or by CMake) loads in SYSROOT's modhost with its
# banner and answers SYSROOT's ring0 --call hello_answer.
set -u
root=$1 hello=$2 expect=$3
out=$("$root/bin/modhost" load "$hello") || { echo "$out"; exit 1; }
grep -qx '\[HELLO\] loaded, built with the tavrik [0-9.]* kit' <<<"$out" || { echo "$out"; exit 1; }
bash "$expect" "$root/bin/ring0" 0 --call hello_answer "$hello" -- \
  "ring0: call $(basename "$hello") hello_answer returned 42, stack [0-9]+ of 4096 bytes" \
  "ring0: heap: 0 blocks left" "ring0: verdict pass"
