#!/usr/bin/env bash
# linuxhost [--ko=FILE] [--log=FILE] [--timeout=SECONDS] [--] FILE...
#
# Boots Debian's i386 kernel under QEMU (TCG, two CPUs, SLUB debugging) with
# tavrik_linux.ko, which carries the shipped tavrik.o, and the files (*.wav,
# *.pack case packs) in an initramfs; prints the case runner's transcript of
# them on standard output, the module's summary lines on standard error.
# Options and exit status: linuxhost --help.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
host_name=linuxhost
# shellcheck source=tools/hostscript/host_script.sh
. "$here/host_script.sh" || { echo "linuxhost: cannot read $here/host_script.sh" >&2; exit 9; }
ko=$here/tavrik_linux.ko
vmlinuz=@LINUXHOST_VMLINUZ@
busybox=@LINUXHOST_BUSYBOX@
log=
log_temp=
seconds=60
files=()
# A file the guest reads (input_files.c), and all of them: the initramfs
# and its unpacked copy share the guest's 512 MiB; 2 x 64 MiB boot, 4 x 64
# MiB end in "Initramfs unpacking failed: write error".
max_file_bytes=$((@LINUXHOST_MAX_INPUT_BYTES@))
max_total_bytes=$((128 << 20))

usage_error() {
  echo "linuxhost: $1" >&2
  echo "usage: linuxhost [--ko=FILE] [--log=FILE] [--timeout=SECONDS] [--] FILE... (linuxhost --help)" >&2
  exit $EXIT_USAGE
}

help_text() {
  cat <<EOF_HELP
usage: linuxhost [--ko=FILE] [--log=FILE] [--timeout=SECONDS] [--] FILE...
Boots Debian's i386 kernel under QEMU (two CPUs, SLUB debugging) with
tavrik_linux.ko, which carries the shipped tavrik.o, and runs the case
runner on each FILE (*.wav, *.pack case packs) once and on both CPUs at
once; prints the transcript on standard output, the module's summary lines
on standard error.

Options:
  --ko=FILE        boot another build of tavrik_linux.ko
  --log=FILE       keep the whole kernel console in FILE (written beside it,
                   renamed into place at the end; without it the console is
                   kept in a temporary file only when the boot fails)
  --timeout=SECONDS  give up on a boot after SECONDS (default 60, 0 for none)
  -h, --help       show this text and exit 0
  --               every argument after it is a FILE

A FILE may hold at most $max_file_bytes bytes, all of them together
$max_total_bytes.

Exit status:
EOF_HELP
  host_exit_help "its init_module returned an error" "standard output, --log"
  cat <<'EOF_HELP'
The verdict is pass only when the module says so, the kernel's taint is
out-of-tree and unsigned alone, and no BUG, Oops, warning, call trace or
guard report is on the console.
EOF_HELP
}

while [ $# -gt 0 ]; do
  case $1 in
    --ko=*) ko=${1#--ko=} ;;
    --log=*) log=${1#--log=}; [ -n "$log" ] || usage_error "--log needs a file name" ;;
    --timeout=*)
      seconds=${1#--timeout=}
      [[ $seconds =~ ^[0-9]{1,9}$ ]] || usage_error "--timeout takes whole seconds (0 for none), not '$seconds'"
      ;;
    -h | --help) help_text || exit $EXIT_UNWRITTEN; exit 0 ;;
    --) shift; files+=("$@"); break ;;
    -*) usage_error "unknown option $1" ;;
    *) files+=("$1") ;;
  esac
  shift
done
command -v qemu-system-i386 >/dev/null || die $EXIT_NO_QEMU "qemu-system-i386 is not installed"
for f in "$vmlinuz" "$busybox"; do
  [ -f "$f" ] || die $EXIT_NO_QEMU "no $f (build the linuxhost target)"
done
check_input "$ko"
total=0
for f in "${files[@]}"; do
  check_input "$f"
  case $f in
    *.wav | *.WAV | *.pack) ;;
    *) usage_error "$f is neither .wav nor .pack" ;;
  esac
  case $f in *$'\n'*) usage_error "a file name with a line feed: $f" ;; esac
  bytes=$(file_bytes "$f")
  [ "$bytes" -le "$max_file_bytes" ] ||
    die $EXIT_UNREADABLE "$f is $bytes bytes; the guest reads at most $max_file_bytes bytes of a file"
  total=$((total + bytes))
done
[ "$total" -le "$max_total_bytes" ] ||
  die $EXIT_UNREADABLE "the files total $total bytes; the guest holds at most $max_total_bytes bytes of them"
if [ -n "$log" ]; then
  for f in "${files[@]}" "$ko"; do
    [ ! "$log" -ef "$f" ] || usage_error "the log $log is an input of the boot: it would be overwritten"
  done
  temp_beside "$log" log_temp
fi

work=$(mktemp -d) || die $EXIT_UNWRITTEN "cannot make a work folder in ${TMPDIR:-/tmp}"
host_work=$work
root=$work/root
mkdir -p "$root/bin" "$root/in"
cp "$busybox" "$root/bin/busybox"
cp "$ko" "$root/tavrik_linux.ko"
: >"$root/inputs.list"
n=0
for f in "${files[@]}"; do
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
  die $EXIT_UNWRITTEN "could not write the initramfs in $work"

console=$work/console.log
transcript=$work/transcript
start=$(date +%s%N)
run_stoppable /dev/null "$work/qemu.err" timeout --kill-after=5 "$seconds" qemu-system-i386 \
  -accel tcg -cpu max,vendor=GenuineIntel -smp 2 -m 512M \
  -nodefaults -display none -no-reboot \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -serial "file:$console" -serial "file:$transcript" \
  -kernel "$vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1 oops=panic panic_on_warn=1 slub_debug=FZPU page_poison=1 init_on_alloc=0 preempt=full"
status=$host_status
ms=$((($(date +%s%N) - start) / 1000000))
# QEMU exits with 1 before the kernel printed anything when it refused to start.
[ "$status" != 1 ] || [ -s "$console" ] || die $EXIT_NO_QEMU "QEMU did not start: $(qemu_start_failure "$work/qemu.err")"
[ -z "$log" ] || copy_whole "$console" "$log_temp" "$log"
# Console lines end in CR.
tr -d '\r' <"$console" >"$work/console.txt"

grep -E '^(tavrik_linux|linuxhost): ' "$work/console.txt" | awk '!seen[$0]++' >&2
[ ! -f "$transcript" ] || cat -- "$transcript" 2>/dev/null || host_stdout_lost=1

fail() {
  echo "linuxhost: $*" >&2
  grep -nE 'BUG|Oops|WARNING|Call Trace|Kernel panic|general protection|tavrik_linux: (guard|heap|printf)' \
    "$work/console.txt" | head -n 40 >&2
  if [ -z "$log" ]; then
    kept=${TMPDIR:-/tmp}/linuxhost-console.$$.log
    cp "$console" "$kept" 2>/dev/null && echo "linuxhost: console kept in $kept" >&2
  fi
  host_finish "${fail_status:-$EXIT_MISBEHAVED}"
}
# The carried module's init_module failing, and nothing else reported, is
# the module refusing to run.
refused=$(grep -m1 -oE '^tavrik_linux: init_module returned -?[1-9][0-9]*' "$work/console.txt")
grep -qE 'BUG|Oops|WARNING|tavrik_linux: (guard|heap|printf)' "$work/console.txt" && refused=
case $status in
  33) ;;
  35)
    if [ -n "$refused" ]; then
      fail_status=$EXIT_REFUSED
      fail "the module refused to run: ${refused#tavrik_linux: }"
    fi
    fail "the boot failed (module verdict, taint or insmod)"
    ;;
  124 | 137) fail "no verdict within ${seconds} s (the kernel hung)" ;;
  *) cat "$work/qemu.err" >&2; fail "QEMU ended with status $status and no verdict (a panic or a crash)" ;;
esac
if grep -qE 'BUG|Oops|WARNING|Call Trace|Kernel panic' "$work/console.txt"; then
  fail "the kernel console reports a problem"
fi
grep -qx 'tavrik_linux: verdict pass' "$work/console.txt" || fail "no pass verdict on the console"
printf 'linuxhost: boot to power-off %d.%03d s\n' $((ms / 1000)) $((ms % 1000)) >&2
host_finish 0
