#!/usr/bin/env bash
# linuxhost [--ko=FILE] [--log=FILE] [--timeout=SECONDS] [--] FILE...
#        linuxhost --play[=ac97|hda|sb16] [--capture=OUT.wav] [--player=FILE] [--ko=FILE] [--] FILE.wav...
#        linuxhost --object=MODULE.o... [--watchdog=SECONDS] [--log=FILE] [--timeout=SECONDS] [--] FILE...
#
# Boots Debian's i386 kernel under QEMU (TCG, two CPUs, SLUB debugging) with
# tavrik_linux.ko, which carries the shipped tavrik.o, and the files (*.wav,
# *.pack case packs) in an initramfs; prints the case runner's transcript of
# them on standard output, the module's summary lines on standard error.
# The whole kernel console goes to --log (default: kept only on failure).
#
# --play: the module converts each WAV file and writes the buffer it got,
# untouched, into the guest's file system; Debian's own driver for the card
# (AC97 by default, HDA or Sound Blaster 16) plays them one after the other
# through linuxhost's player, on one CPU with QEMU's instruction clock.
# --capture: QEMU's wav backend records what the card played into OUT.wav.
#
# --object: carries each MODULE.o (a build of the module, or a broken one)
# in a .ko of its own, linked here against the shim's parts; an object a
# loader refuses (modhost audit --no-code: the instructions are left to the
# kernel's traps, as ring0 leaves them) is refused without a boot. One with
# the module's five exports runs the files, any other only its init and
# cleanup. The objects load one after another in one boot, each unloaded
# before the next, until one fails; each ends with a line "linuxhost: NAME:
# OUTCOME" (boot_report.py) and, with several, its transcript follows a
# line "==> NAME <==". --watchdog stops an object still loading after
# SECONDS (default 10) with the CPUs' registers.
#
# Options and exit status: linuxhost --help.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
host_name=linuxhost
# shellcheck source=tools/hostscript/host_script.sh
. "$here/host_script.sh" || { echo "linuxhost: cannot read $here/host_script.sh" >&2; exit 9; }
ko=$here/tavrik_linux.ko
vmlinuz=@LINUXHOST_VMLINUZ@
busybox=@LINUXHOST_BUSYBOX@
modules=@LINUXHOST_MODULES@
abi=@LINUXHOST_ABI@
player=$here/linuxhost-player
log=
log_temp=
seconds=60
files=()
card=
capture=
capture_temp=
objects=()
watchdog=10
parts_cases=@LINUXHOST_PARTS_CASES@
parts_init=@LINUXHOST_PARTS_INIT@
headers=@LINUXHOST_HEADERS@
renames=@LINUXHOST_RENAMES@
# A file the guest reads (input_files.c), and all of them: the initramfs
# and its unpacked copy share the guest's 512 MiB; 2 x 64 MiB boot, 4 x 64
# MiB end in "Initramfs unpacking failed: write error".
max_file_bytes=$((@LINUXHOST_MAX_INPUT_BYTES@))
max_total_bytes=$((128 << 20))

usage_lines() {
  cat <<'EOF_USAGE'
usage: linuxhost [--ko=FILE] [--log=FILE] [--timeout=SECONDS] [--] FILE...
       linuxhost --play[=ac97|hda|sb16] [--capture=OUT.wav] [--player=FILE] [--ko=FILE] [--] FILE.wav...
       linuxhost --object=MODULE.o... [--watchdog=SECONDS] [--log=FILE] [--timeout=SECONDS] [--] FILE...
EOF_USAGE
}

usage_error() {
  echo "linuxhost: $1" >&2
  usage_lines >&2
  echo "(linuxhost --help)" >&2
  exit $EXIT_USAGE
}

help_text() {
  usage_lines
  cat <<EOF_HELP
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
  --play           convert each WAV file in the kernel and play the buffer
                   through Debian's own AC97 driver, with linuxhost's player
  --play=hda|sb16  the same on Intel HD Audio or a Sound Blaster 16
  --capture=OUT.wav  with --play: QEMU's wav backend records what the card
                   played (written beside OUT.wav, renamed into place when
                   the boot passed)
  --player=FILE    with --play: another build of the player
  --object=MODULE.o  carry MODULE.o instead of the shipped tavrik.o, in a .ko
                   linked at run time after modhost audit passed it; may be
                   given several times (loaded in turn, one outcome line each)
  --watchdog=SECONDS  with --object: stop an object still loading after
                   SECONDS (default 10)
  -h, --help       show this text and exit 0
  --               every argument after it is a FILE

A FILE may hold at most $max_file_bytes bytes, all of them together
$max_total_bytes.

Exit status:
EOF_HELP
  host_exit_help "its init_module returned an error" "standard output, --log, --capture"
  cat <<'EOF_HELP'
The verdict is pass only when the module says so, the kernel's taint is
out-of-tree and unsigned alone, and no BUG, Oops, warning, call trace or
guard report is on the console (playing: and the player played every file;
with objects: and every object passed).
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
    --play) card=ac97 ;;
    --play=ac97 | --play=hda | --play=sb16) card=${1#--play=} ;;
    --capture=*) capture=${1#--capture=}; [ -n "$capture" ] || usage_error "--capture needs a file name" ;;
    --player=?*) player=${1#--player=} ;;
    --object=?*) objects+=("${1#--object=}") ;;
    --watchdog=*)
      watchdog=${1#--watchdog=}
      [[ $watchdog =~ ^[1-9][0-9]{0,4}$ ]] || usage_error "--watchdog takes whole seconds from 1, not '$watchdog'"
      ;;
    -h | --help) help_text || exit $EXIT_UNWRITTEN; exit 0 ;;
    --) shift; files+=("$@"); break ;;
    -*) usage_error "unknown option $1" ;;
    *) files+=("$1") ;;
  esac
  shift
done
[ -z "$capture" ] || [ -n "$card" ] || usage_error "--capture needs --play"
[ ${#objects[@]} -eq 0 ] || [ -z "$card" ] || usage_error "--object and --play do not go together"
# QEMU's option syntax takes a comma as the end of the path.
case $capture in *,*) usage_error "a capture path cannot hold a comma: $capture" ;; esac
command -v qemu-system-i386 >/dev/null || die $EXIT_NO_QEMU "qemu-system-i386 is not installed"
for f in "$vmlinuz" "$busybox"; do
  [ -f "$f" ] || die $EXIT_NO_QEMU "no $f (build the linuxhost target)"
done
check_input "$ko"
total=0
for f in "${files[@]}"; do
  check_input "$f"
  case $f in
    *.wav | *.WAV) ;;
    *.pack) [ -z "$card" ] || usage_error "--play takes WAV files, not $f" ;;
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
for object in "${objects[@]}"; do check_input "$object"; done
[ -z "$card" ] || [ -x "$player" ] || die $EXIT_NO_QEMU "no $player (build the linuxhost target)"
if [ -n "$log" ]; then
  for f in "${files[@]}" "$ko" "${objects[@]}"; do
    [ ! "$log" -ef "$f" ] || usage_error "the log $log is an input of the boot: it would be overwritten"
  done
  temp_beside "$log" log_temp
fi
if [ -n "$capture" ]; then
  for f in "${files[@]}" "$ko" "$log"; do
    [ ! "$capture" -ef "$f" ] || usage_error "the capture $capture is an input or the log: it would be overwritten"
  done
  temp_beside "$capture" capture_temp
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

# Each object: the contract check every host makes, then the .ko kbuild
# would make, from the shim's parts built with (the five exports) or
# without the case runner, the object in place of the shipped one.
exports=(--export tavrik_open --export tavrik_close --export tavrik_result_str
  --export tavrik_format_name --export tavrik_to_stereo16)
: >"$work/objects.tsv"
objects_refused=0
if [ ${#objects[@]} -gt 0 ]; then
  mkdir -p "$root/obj" "$work/obj"
  : >"$root/objects.list"
  n=0
  for object in "${objects[@]}"; do
    n=$((n + 1))
    name=${object##*/}
    # An object that exports any of the five must export them all.
    parts=$parts_init audit=()
    if nm -g --defined-only "$object" 2>/dev/null | grep -qE ' [A-Z] tavrik_'; then
      parts=$parts_cases audit=("${exports[@]}")
    fi
    if ! "$here/modhost" audit --no-code "$object" "${audit[@]}" >"$work/audit" 2>&1; then
      echo "linuxhost: $name: refused: $(head -n 1 "$work/audit")" >&2
      objects_refused=1
      continue
    fi
    carried=$work/obj/$n.o
    # A tool that crashes on the object leaves no message of its own.
    if ! objcopy --redefine-syms="$renames" "$object" "$carried" 2>"$work/link" ||
      ! sed "s|.*/carried_module.o\$|$carried|" "$parts/tavrik_linux.mod" >"$work/obj/$n.parts" ||
      ! ld -m elf_i386 -z noexecstack -r -o "$work/obj/$n.linked.o" @"$work/obj/$n.parts" 2>>"$work/link" ||
      ! ld -r -m elf_i386 -z noexecstack --build-id=sha1 -T "$headers/arch/x86/module.lds" \
        -o "$root/obj/$n.ko" "$work/obj/$n.linked.o" "$parts/tavrik_linux.mod.o" 2>>"$work/link"; then
      echo "linuxhost: $name: refused: the link failed: $(head -n 1 "$work/link" | grep . ||
        echo "a tool ended without a message")" >&2
      objects_refused=1
      continue
    fi
    printf '%s\t%s\t%s\n' "$n" "$name" "$carried" >>"$work/objects.tsv"
    echo "$n" >>"$root/objects.list"
  done
  [ -s "$root/objects.list" ] || host_finish $EXIT_MISBEHAVED
fi

# Playing: the card's driver and every module it needs, in the order
# `modprobe --show-depends` gives from the depmod'ed copy of the image's
# modules tree, each with its options (the Sound Blaster is an ISA card: no
# probe without them), and the player.
qemu_cpu=(-smp 2)
sound=()
# With objects, QEMU logs CPU resets: a triple fault leaves no console line.
resets=()
[ ${#objects[@]} -eq 0 ] || resets=(-d cpu_reset -D "$work/qemu.log")
if [ -n "$card" ]; then
  case $card in
    ac97) drivers=(snd-intel8x0) devices=(-device AC97,audiodev=snd0) ;;
    # The codec driver first: the controller probes its codecs as it loads.
    hda) drivers=(snd-hda-codec-generic snd-hda-intel)
      devices=(-device intel-hda -device hda-output,audiodev=snd0) ;;
    sb16) drivers=(snd-sb16) devices=(-device sb16,audiodev=snd0) ;;
  esac
  mkdir -p "$root/snd"
  : >"$root/snd/order"
  for driver in "${drivers[@]}"; do
    modprobe -d "$modules" -S "$abi" --show-depends "$driver" >"$work/depends" 2>&1 ||
      { cat "$work/depends" >&2; die $EXIT_NO_QEMU "modprobe knows no $driver in $modules"; }
    while read -r verb path _; do
      [ "$verb" = insmod ] || continue
      driver_ko=${path##*/}
      grep -q "^$driver_ko " "$root/snd/order" && continue
      options=
      [ "$driver_ko" = snd-sb16.ko ] && options="isapnp=0 port=0x220 irq=5 dma8=1 dma16=5"
      cp "$path" "$root/snd/$driver_ko"
      echo "$driver_ko $options" >>"$root/snd/order"
    done <"$work/depends"
  done
  cp "$player" "$root/bin/player"
  # One CPU: two with QEMU's instruction clock hung the boot. The clock
  # paces the wav backend by virtual time, and with sleep=off the capture
  # runs as fast as the emulation; the mixing engine off passes the card's
  # bytes through untouched. Without --capture nothing is heard.
  qemu_cpu=(-smp 1 -icount shift=1,sleep=off)
  if [ -n "$capture" ]; then
    sound=(-audiodev "wav,id=snd0,path=$capture_temp,out.mixing-engine=off" "${devices[@]}")
  else
    sound=(-audiodev "none,id=snd0" "${devices[@]}")
  fi
fi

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
if [ -f /snd/order ]; then
  # Playing: the card's drivers, the module writing each buffer into /play,
  # then the player.
  loaded=yes
  while read -r ko options; do
    $bb insmod /snd/$ko $options || { echo "linuxhost: play: insmod $ko $options failed"; loaded=no; break; }
  done </snd/order
  $bb mkdir -p /play
  [ $loaded = yes ] && $bb insmod /tavrik_linux.ko play=/play && verdict=16
  $bb dmesg | $bb grep -o 'tavrik_linux: .*'
  pcm=
  while read -r path name; do pcm="$pcm /play/${path#/in/}.pcm"; done </inputs.list
  if [ $verdict = 16 ]; then
    /bin/player /dev/snd/pcmC0D0p $pcm || { echo "linuxhost: play: the player failed"; verdict=17; }
  fi
elif [ -f /objects.list ]; then
  # Objects one after another while each passes or Linux refuses it; each
  # one's console lines are its own (the ring buffer is emptied before).
  verdict=16
  watchdog=$($bb cat /watchdog)
  $bb stty -F /dev/ttyS1 raw -echo
  while read -r n; do
    $bb dmesg -c >/dev/null
    echo "linuxhost: object $n begins"
    $bb rm -f /status
    ( $bb insmod /obj/$n.ko transcript=/transcript.$n; echo $? >/status ) &
    ticks=0
    while [ ! -f /status ] && [ $ticks -lt $((watchdog * 10)) ]; do
      $bb usleep 100000
      ticks=$((ticks + 1))
    done
    if [ ! -f /status ]; then
      # Through the kernel's log: a CPU looping with interrupts off may hold
      # up the serial port's interrupt-driven output, never its console.
      $bb dmesg -n 8
      echo "linuxhost: object $n: watchdog: still loading after $watchdog s" >/dev/kmsg
      echo l >/proc/sysrq-trigger
      $bb sleep 1
      $bb printf '\022' | $bb dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
    fi
    $bb dmesg | $bb grep -o 'tavrik_linux: .*' | $bb sed "s/^/linuxhost: object $n: /"
    end=fail
    if $bb dmesg | $bb grep -q 'tavrik_linux: verdict pass$'; then
      $bb rmmod tavrik_linux && end=pass
    elif $bb dmesg | $bb grep -q 'tavrik_linux: init_module returned'; then
      # The module ran and its init never ended (insmod can die of a
      # signal the module's code brought on).
      $bb dmesg | $bb grep -q 'tavrik_linux: verdict ' ||
        end="no verdict: insmod ended with status $($bb cat /status 2>/dev/null)"
    elif ! $bb dmesg | $bb grep -q 'tavrik_linux: verdict '; then
      end="not loaded"
    fi
    tainted=$($bb cat /proc/sys/kernel/tainted)
    [ $((tainted & ~12288)) -eq 0 ] || end="tainted $tainted"
    echo "linuxhost: object $n: $end"
    # Out at once, before a later object can end the boot (closing the
    # port waits until it is sent).
    if [ -f /transcript.$n ]; then
      { echo "==> $n <=="; $bb cat /transcript.$n; } >/dev/ttyS1
    fi
    case $end in pass | "not loaded") ;; *) verdict=17; break ;; esac
  done </objects.list
else
  $bb insmod /tavrik_linux.ko && verdict=16
  $bb dmesg | $bb grep -o 'tavrik_linux: .*'
fi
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
echo "$watchdog" >"$root/watchdog"
(cd "$root" && find . | "$root/bin/busybox" cpio -o -H newc -R 0:0 2>/dev/null) >"$work/initramfs.cpio" ||
  die $EXIT_UNWRITTEN "could not write the initramfs in $work"

console=$work/console.log
transcript=$work/transcript
start=$(date +%s%N)
run_stoppable /dev/null "$work/qemu.err" timeout --kill-after=5 "$seconds" qemu-system-i386 \
  -accel tcg -cpu max,vendor=GenuineIntel "${qemu_cpu[@]}" -m 512M \
  -nodefaults -display none -no-reboot \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 "${sound[@]}" "${resets[@]}" \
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
if [ ${#objects[@]} -eq 0 ]; then
  [ ! -f "$transcript" ] || cat -- "$transcript" 2>/dev/null || host_stdout_lost=1
elif [ -f "$transcript" ]; then
  # The objects' transcripts under their names; one alone has no header.
  awk -v one="$([ ${#objects[@]} -eq 1 ] && echo 1)" '
    NR == FNR { split($0, f, "\t"); name[f[1]] = f[2]; next }
    /^==> [0-9]+ <==$/ { if (!one) { split($0, h, " "); print "==> " name[h[2]] " <==" }; next }
    { print }' "$work/objects.tsv" "$transcript" 2>/dev/null || host_stdout_lost=1
fi

# A failed boot's console, for a look when no --log took it.
keep_console() {
  kept=${TMPDIR:-/tmp}/linuxhost-console.$$.log
  cp "$console" "$kept" 2>/dev/null && echo "linuxhost: console kept in $kept" >&2
}
fail() {
  echo "linuxhost: $*" >&2
  grep -nE 'BUG|Oops|WARNING|Call Trace|Kernel panic|general protection|tavrik_linux: (guard|heap|printf)' \
    "$work/console.txt" | head -n 40 >&2
  [ -n "$log" ] || keep_console
  host_finish "${fail_status:-$EXIT_MISBEHAVED}"
}
if [ ${#objects[@]} -gt 0 ]; then
  case $status in
    33) end=pass ;; 35) end=fail ;; 37) end=watchdog ;; 124 | 137) end=timeout ;; *) end=other ;;
  esac
  [ $end = other ] && cat "$work/qemu.err" >&2
  python3 "$here/boot_report.py" "$work/console.txt" "$end" "$work/objects.tsv" "$renames" \
    "$work/qemu.log" >&2
  reported=$?
  [ $reported -le 1 ] || echo "linuxhost: the boot's report failed (status $reported)" >&2
  [ -n "$log" ] || [ $end = pass ] || keep_console
  printf 'linuxhost: boot to power-off %d.%03d s\n' $((ms / 1000)) $((ms % 1000)) >&2
  [ $reported -eq 0 ] && [ $objects_refused -eq 0 ] && [ $end = pass ] && host_finish 0
  host_finish $EXIT_MISBEHAVED
fi
# An oops of the boot as a whole, by its kind, EIP: line and place in the
# .ko (the report --object gives each object).
oops_report() {
  { echo "linuxhost: object 1 begins"; cat "$work/console.txt"; } >"$work/console.one"
  printf '1\t%s\t%s\n' "${ko##*/}" "$ko" >"$work/one.tsv"
  python3 "$here/boot_report.py" "$work/console.one" other "$work/one.tsv" "$renames" |
    grep -v ': ended the boot with no report$' >&2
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
  *) cat "$work/qemu.err" >&2; oops_report
    fail "QEMU ended with status $status and no verdict (a panic or a crash)" ;;
esac
if grep -qE 'BUG|Oops|WARNING|Call Trace|Kernel panic' "$work/console.txt"; then
  fail "the kernel console reports a problem"
fi
grep -qx 'tavrik_linux: verdict pass' "$work/console.txt" || fail "no pass verdict on the console"
printf 'linuxhost: boot to power-off %d.%03d s\n' $((ms / 1000)) $((ms % 1000)) >&2
# The capture is kept when the boot passed and it is whole.
[ -z "$capture" ] || keep_capture "$capture_temp" "$capture" 0
host_finish 0
