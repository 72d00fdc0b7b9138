#!/bin/bash
# kit_drivers.sh SYSROOT WORK CC: each sound driver installed under
# SYSROOT/share/tavrik/drivers compiles as freestanding C99 for i386 with
# the headers there and the compiler's own <stdint.h>/<stddef.h> alone,
# warnings as errors, and the drivers linked together call nothing but the
# functions platform.h declares (no memcpy, no compiler runtime helper).
set -u
root=$1 work=$2 cc=$3
dir=$root/share/tavrik/drivers
mkdir -p "$work"
flags=(-std=c99 -pedantic -ffreestanding -m32 -O2 -fno-pic -fno-pie -Wall -Wextra -Werror
  -nostdinc -isystem "$("$cc" -m32 -print-file-name=include)" -I "$dir")
objects=()
ok=1
for c in "$dir"/*.c; do
  object=$work/$(basename "$c" .c).o
  "$cc" "${flags[@]}" -c "$c" -o "$object" || { echo "kit_drivers: $(basename "$c") does not compile"; ok=0; continue; }
  objects+=("$object")
done
[ ${#objects[@]} -gt 0 ] || { echo "kit_drivers: no driver in $dir"; exit 1; }
[ $ok -eq 1 ] || exit 1
ld -m elf_i386 -r -o "$work/drivers.o" "${objects[@]}" || exit 1
offered=$(grep -oE '\bdrv_[a-z0-9_]+\(' "$dir/platform.h" | tr -d '(' | sort -u)
needed=$(nm -u "$work/drivers.o" | awk '{print $2}' | sort -u)
foreign=$(comm -23 <(echo "$needed") <(echo "$offered"))
if [ -n "$foreign" ]; then
  echo "kit_drivers: the drivers call what platform.h does not declare:" $foreign
  exit 1
fi
echo "kit_drivers: $(basename -a "${objects[@]}" | tr '\n' ' ')compile freestanding; together they call only:" $needed
