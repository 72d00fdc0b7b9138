#!/bin/bash
# kit_hello_module.sh SYSROOT WORK EXPECT_BOOT: builds the installed example
# module with its Makefile from SYSROOT alone (the kit's link rule audits
# it), loads it in the installed modhost, then boots it with the installed
# ring0 and calls its own export.
set -u
root=$1 work=$2 expect=$3
mkdir -p "$work"
make -s -C "$root/share/tavrik/examples/hello_module" SYSROOT="$root" OUT="$work" >/dev/null || exit 1
bash "$(dirname "$0")/check_hello_module.sh" "$root" "$work/hello.o" "$expect"
