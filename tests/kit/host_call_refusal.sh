#!/bin/bash
# host_call_refusal.sh CC HOST_DIR: a kmalloc defined without HOST_CALL does
# not compile in C, hosted or freestanding, both with -mregparm=3 (a
# Linux-style kernel) and without; the same definition with HOST_CALL does.
set -u
cc=$1 host_dir=$2
source=$(dirname "$0")/kmalloc_definition.c
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ok=1
for kind in -fhosted -ffreestanding; do
  for convention in -mregparm=0 -mregparm=3; do
    build() { LC_ALL=C "$cc" -m32 -std=c99 "$kind" "$convention" -I"$host_dir" "-DKMALLOC_CALL=$1" \
                -c "$source" -o /dev/null >"$log" 2>&1; }
    if ! build HOST_CALL; then
      cat "$log"
      echo "FAIL: $kind $convention: kmalloc with HOST_CALL did not compile"
      ok=0
    elif build ""; then
      echo "FAIL: $kind $convention: kmalloc without HOST_CALL compiled"
      ok=0
    elif ! grep -q "conflicting types for 'kmalloc'" "$log"; then
      cat "$log"
      echo "FAIL: $kind $convention: refused, but not for kmalloc's type"
      ok=0
    fi
  done
done
[ $ok -eq 1 ] && echo "PASS: kmalloc without HOST_CALL refused, hosted and freestanding"
[ $ok -eq 1 ]
