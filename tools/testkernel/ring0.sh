#!/usr/bin/env bash
# ring0 [--abort=return|halt] [--no-timer] [--timeout=SECONDS] [--watchdog=SECONDS] [--gdb[=PORT]] FILE...
#
# Boots the ring-0 test kernel (ring0.elf beside this script) under QEMU
# with the given files as boot modules: *.o module objects (loaded in this
# order), *.wav files and *.pack case packs (run against the audio parser
# module among the objects). --timeout bounds the boot; --watchdog (default
# 10, 0 for none) bounds each module call in guest seconds and is reported
# by the kernel with the place it stopped. --gdb starts QEMU's gdb stub on
# PORT (1234) with the guest waiting for gdb's continue, and the kernel
# prints each module's add-symbol-file line; neither limit applies then
# unless given. Prints the serial console: module
# lines, load and trap reports, transcripts, the timer case, stack marks and
# the verdict.
#
# Exit status: 0 pass, 3 a module's abort halted the kernel (--abort=halt),
# 4 a module's printf used a conversion the host does not offer (as modhost),
# 1 anything else (a failed check, a refused module, a triple fault, a hang),
# 2 usage.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kernel=${RING0_KERNEL:-$here/ring0.elf}
abort=return
timer=on
seconds=
watchdog=
gdb_port=
files=()

usage() {
  sed -n '2,3p' "$0" | sed 's/^# //' >&2
  exit 2
}

for arg in "$@"; do
  case $arg in
    --abort=return | --abort=halt) abort=${arg#--abort=} ;;
    --no-timer) timer=off ;;
    --timeout=*) seconds=${arg#--timeout=} ;;
    --watchdog=*) watchdog=${arg#--watchdog=} ;;
    --gdb) gdb_port=1234 ;;
    --gdb=*) gdb_port=${arg#--gdb=} ;;
    -h | --help) usage ;;
    -*) echo "ring0: unknown option $arg" >&2; usage ;;
    *) files+=("$arg") ;;
  esac
done
[ ${#files[@]} -gt 0 ] || usage
# Under gdb the guest stops at breakpoints: no limit unless one was given.
if [ -n "$gdb_port" ]; then
  [[ $gdb_port =~ ^[0-9]+$ ]] || { echo "ring0: --gdb takes a port number" >&2; usage; }
  seconds=${seconds:-0} watchdog=${watchdog:-0}
fi
seconds=${seconds:-60} watchdog=${watchdog:-10}
[[ $watchdog =~ ^[0-9]+$ ]] || { echo "ring0: --watchdog takes whole seconds" >&2; usage; }
command -v qemu-system-i386 >/dev/null || { echo "ring0: qemu-system-i386 is not installed" >&2; exit 1; }
[ -f "$kernel" ] || { echo "ring0: no kernel at $kernel" >&2; exit 1; }

# One -initrd entry per file: "PATH KIND", entries joined by commas, so a
# comma inside a path is written twice.
initrd=
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "ring0: no such file: $f" >&2; exit 1; }
  case $f in
    *.o) kind=object ;;
    *.wav | *.WAV) kind=wav ;;
    *.pack) kind=pack ;;
    *) echo "ring0: $f is neither .o, .wav nor .pack" >&2; exit 2 ;;
  esac
  case $f in *' '*) echo "ring0: a path with a space cannot be a boot module: $f" >&2; exit 2 ;; esac
  # gdb reads the object by this path: make it whole.
  [ -z "$gdb_port" ] || f=$(realpath "$f")
  initrd+=${initrd:+,}${f//,/,,}" $kind"
done

debug=()
if [ -n "$gdb_port" ]; then
  debug=(-gdb "tcp::$gdb_port" -S)
  echo "ring0: waiting for gdb on port $gdb_port: gdb $kernel -ex 'target remote :$gdb_port'" >&2
fi

# TCG with -cpu max (NX), instruction counting for a deterministic timer,
# no reboot on a triple fault, the verdict through isa-debug-exit, a watchdog
# device whose NMI stops module code that runs with interrupts off.
timeout --kill-after=5 "$seconds" qemu-system-i386 \
  -accel tcg -cpu max -m 128 -nodefaults -display none -no-reboot \
  -icount shift=1,sleep=off -rtc clock=vm \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -device ib700 -action watchdog=inject-nmi \
  -serial stdio \
  "${debug[@]}" -kernel "$kernel" -initrd "$initrd" \
  -append "abort=$abort timer=$timer watchdog=$watchdog${gdb_port:+ gdb=on}" </dev/null
status=$?

# QEMU exits with (value << 1) | 1 for the value the kernel wrote
# (tools/testkernel/verdict.h).
case $status in
  33) exit 0 ;;
  35) exit 3 ;;
  37) exit 1 ;;
  39) exit 4 ;; # a refused printf conversion: hostcontract::kExitConversionRefused
  124 | 137) echo "ring0: no verdict within ${seconds} s (the kernel hung)" ;;
  *) echo "ring0: QEMU ended with status $status and no verdict (a triple fault or a crash)" ;;
esac
exit 1
