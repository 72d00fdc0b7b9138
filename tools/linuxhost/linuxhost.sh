#!/usr/bin/env bash
# linuxhost [--ko=FILE] [--log=FILE] [--timeout=SECONDS] FILE...
#
# Boots Debian's i386 kernel under QEMU (TCG, two CPUs, SLUB debugging) with
# tavrik_linux.ko, which carries the shipped tavrik.o, and the files (*.wav,
# *.pack case packs) in an initramfs; prints the case runner's transcript of
# them on standard output, the module's summary lines on standard error.
# The whole kernel console goes to --log (default: kept only on failure).
#
# Exit status: 0 when the module's verdict is pass, no taint beyond
# out-of-tree and unsigned, and no BUG, Oops, warning, call trace or guard
# report on the console; 1 otherwise; 2 usage.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ko=$here/tavrik_linux.ko
vmlinuz=@LINUXHOST_VMLINUZ@
busybox=@LINUXHOST_BUSYBOX@
log=
seconds=60
files=()

usage() {
  sed -n '2p' "$0" | sed 's/^# //' >&2
  exit 2
}

for arg in "$@"; do
  case $arg in
    --ko=*) ko=${arg#--ko=} ;;
    --log=*) log=${arg#--log=} ;;
    --timeout=*) seconds=${arg#--timeout=} ;;
    -h | --help) usage ;;
    -*) echo "linuxhost: unknown option $arg" >&2; usage ;;
    *) files+=("$arg") ;;
  esac
done
command -v qemu-system-i386 >/dev/null || { echo "linuxhost: qemu-system-i386 is not installed" >&2; exit 1; }
for f in "$ko" "$vmlinuz" "$busybox"; do
  [ -f "$f" ] || { echo "linuxhost: no $f (build the linuxhost target)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/bin" "$root/in"
cp "$busybox" "$root/bin/busybox"
cp "$ko" "$root/tavrik_linux.ko"
: >"$root/inputs.list"
n=0
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "linuxhost: no such file: $f" >&2; exit 1; }
  case $f in
    *.wav | *.WAV | *.pack) ;;
    *) echo "linuxhost: $f is neither .wav nor .pack" >&2; exit 2 ;;
  esac
  case $f in *$'\n'*) echo "linuxhost: a file name with a line feed: $f" >&2; exit 2 ;; esac
  n=$((n + 1))
  cp "$f" "$root/in/$n"
  printf '/in/%s %s\n' "$n" "$f" >>"$root/inputs.list"
done

# /init: load the module (its init runs everything), show its summary
# lines, send the transcript out on the second serial port, then report
# through isa-debug-exit: 0x10 pass, 0x11 fail.
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
bb=/bin/busybox
$bb mkdir -p /proc /dev
$bb mount -t proc proc /proc
$bb mount -t devtmpfs dev /dev
verdict=17
$bb insmod /tavrik_linux.ko && verdict=16
$bb dmesg | $bb grep -o 'tavrik_linux: .*'
tainted=$($bb cat /proc/sys/kernel/tainted)
echo "linuxhost: tainted $tainted"
# Out-of-tree (4096) and unsigned (8192) are expected; anything else fails.
[ $((tainted & ~12288)) -eq 0 ] || verdict=17
if [ -f /transcript ]; then
  $bb stty -F /dev/ttyS1 raw -echo
  $bb cat /transcript >/dev/ttyS1
fi
$bb printf "\\$($bb printf %o $verdict)" | $bb dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
$bb poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | "$root/bin/busybox" cpio -o -H newc -R 0:0 2>/dev/null) >"$work/initramfs.cpio" ||
  { echo "linuxhost: could not write the initramfs" >&2; exit 1; }

console=$work/console.log
transcript=$work/transcript
start=$(date +%s%N)
timeout --kill-after=5 "$seconds" qemu-system-i386 \
  -accel tcg -cpu max,vendor=GenuineIntel -smp 2 -m 512M \
  -nodefaults -display none -no-reboot \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -serial "file:$console" -serial "file:$transcript" \
  -kernel "$vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1 oops=panic panic_on_warn=1 slub_debug=FZPU page_poison=1 init_on_alloc=0 preempt=full" \
  </dev/null >/dev/null 2>"$work/qemu.err"
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
[ -n "$log" ] && cp "$console" "$log"
# Console lines end in CR.
tr -d '\r' <"$console" >"$work/console.txt"

grep -E '^(tavrik_linux|linuxhost): ' "$work/console.txt" | awk '!seen[$0]++' >&2
[ -f "$transcript" ] && cat "$transcript"

fail() {
  echo "linuxhost: $*" >&2
  grep -nE 'BUG|Oops|WARNING|Call Trace|Kernel panic|general protection|tavrik_linux: (guard|heap|printf)' \
    "$work/console.txt" | head -n 40 >&2
  if [ -z "$log" ]; then
    kept=${TMPDIR:-/tmp}/linuxhost-console.$$.log
    cp "$console" "$kept" 2>/dev/null && echo "linuxhost: console kept in $kept" >&2
  fi
  exit 1
}
case $status in
  33) ;;
  35) fail "the boot failed (module verdict, taint or insmod)" ;;
  124 | 137) fail "no verdict within ${seconds} s (the kernel hung)" ;;
  *) cat "$work/qemu.err" >&2; fail "QEMU ended with status $status and no verdict (a panic or a crash)" ;;
esac
if grep -qE 'BUG|Oops|WARNING|Call Trace|Kernel panic' "$work/console.txt"; then
  fail "the kernel console reports a problem"
fi
grep -qx 'tavrik_linux: verdict pass' "$work/console.txt" || fail "no pass verdict on the console"
printf 'linuxhost: boot to power-off %d.%03d s\n' $((ms / 1000)) $((ms % 1000)) >&2
exit 0
