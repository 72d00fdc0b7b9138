#!/usr/bin/env bash
# ring0: boots the ring-0 test kernel (ring0.elf beside this script, or
# ../share/tavrik/ring0.elf in an installed sysroot) under QEMU with the
# given files as boot modules. Options and exit status: ring0 --help.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kernel=${RING0_KERNEL:-}
if [ -z "$kernel" ]; then
  kernel=$here/ring0.elf
  [ -f "$kernel" ] || kernel=$here/../share/tavrik/ring0.elf
fi
abort=return
timer=on
seconds=
watchdog=
gdb_port=
files=()
calls=()
card=
hda_model=
capture=

help_text() {
  cat <<'EOF_HELP'
usage: ring0 [OPTION]... FILE...
Boots the ring-0 test kernel under QEMU and runs each module object the way
a 32-bit kernel would: PAE paging with NX, the FPU off, every module call on
a 4 KiB stack over a guard page, a checking heap and printf.

FILE is a module object (*.o, loaded and init_module called in this order),
a WAV file (*.wav) or a case pack (*.pack); WAV files and packs need the
audio parser module among the objects.

Options:
  --abort=return   a module's abort prints its message and returns (default)
  --abort=halt     a module's abort prints its message and stops the kernel
  --no-timer       skip the timer case (run with an audio parser module)
  --timeout=SECONDS  give up on a boot after SECONDS (default 60; 600 when
                   playing audibly)
  --watchdog=SECONDS  stop a module call still running after SECONDS of guest
                   time and report the call and the place it stopped
                   (default 10, 0 for none); code that runs with interrupts
                   off is stopped by the watchdog device's NMI after 2 s
  --gdb            start QEMU's gdb stub on port 1234 with the guest waiting
                   for gdb's continue; the kernel prints each module's
                   add-symbol-file line; no time limit nor watchdog unless
                   given
  --gdb=PORT       the same on PORT
  --play           play each WAV file instead of running its transcript:
                   converted by the module and handed to the AC97 driver;
                   turns the timer case off
  --play=ac97|sb16 the same on the named card: AC97 or Sound Blaster 16
  --play=hda       the same on Intel HD Audio (intel-hda, ICH6) with an
                   output-only codec (hda-output); hda:ich9 on the ICH9
                   controller (ich9-intel-hda), hda:duplex with the duplex
                   codec (hda-duplex)
  --capture=OUT.wav  with --play: QEMU's wav backend records exactly what the
                   card played into OUT.wav (its header always says 44100 Hz
                   stereo 16-bit), as fast as the emulation goes; without it
                   the card plays at real speed through QEMU's default audio
                   backend
  --call SYMBOL    after the cases, call SYMBOL, an export of a loaded
                   module taking no arguments and returning an int, in every
                   module that exports it; prints "ring0: call MODULE SYMBOL
                   returned N, stack B of 4096 bytes". May be given up to 8
                   times; --call=SYMBOL works too
  -h, --help       show this text and exit 0

The boot goes on after a printf conversion the host does not offer, a
double or foreign kfree and a write past a block, so every such problem of
the run is reported; a trap, a wrecked heap header, a refused module and a
failing init_module end or fail the boot with their own report. At the end
come the leaks and the deepest stack use of each export.

Exit status: 0 when the kernel's verdict is pass, 3 when a module's abort
halted it (--abort=halt), 4 when a module's printf used a conversion the
host does not offer (%s %u %02X %04X) and nothing else failed, 1 for
anything else (a reported problem, a refused
module, a trap, a leak, a triple fault, a hang), 2 for a usage error.
EOF_HELP
}

usage_error() {
  echo "ring0: $1" >&2
  echo "usage: ring0 [--abort=return|halt] [--no-timer] [--timeout=SECONDS] [--watchdog=SECONDS] [--gdb[=PORT]] [--call SYMBOL]... FILE... (ring0 --help)" >&2
  echo "       ring0 --play[=ac97|sb16|hda|hda:ich9|hda:duplex] [--capture=OUT.wav] [--timeout=SECONDS] TAVRIK_O FILE.wav..." >&2
  exit 2
}

add_call() {
  [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || usage_error "--call needs a symbol name, not '$1'"
  calls+=("call=$1")
}

while [ $# -gt 0 ]; do
  case $1 in
    --abort=return | --abort=halt) abort=${1#--abort=} ;;
    --no-timer) timer=off ;;
    --timeout=*) seconds=${1#--timeout=} ;;
    --watchdog=*) watchdog=${1#--watchdog=} ;;
    --gdb) gdb_port=1234 ;;
    --gdb=*) gdb_port=${1#--gdb=} ;;
    --call=*) add_call "${1#--call=}" ;;
    --call) [ $# -ge 2 ] || usage_error "--call needs a symbol"; add_call "$2"; shift ;;
    --play | --play=ac97) card=ac97 ;;
    --play=sb16) card=sb16 ;;
    --play=hda | --play=hda:ich9 | --play=hda:duplex) card=hda hda_model=${1#--play=} ;;
    --capture=?*) capture=${1#--capture=} ;;
    -h | --help) help_text; exit 0 ;;
    -*) usage_error "unknown option $1" ;;
    *) files+=("$1") ;;
  esac
  shift
done
[ ${#files[@]} -gt 0 ] || usage_error "no files to boot"
[ ${#calls[@]} -le 8 ] || usage_error "more than 8 --call options"
[ -z "$capture" ] || [ -n "$card" ] || usage_error "--capture needs --play"
# Under gdb the guest stops at breakpoints: no limit unless one was given.
if [ -n "$gdb_port" ]; then
  [[ $gdb_port =~ ^[0-9]+$ ]] || usage_error "--gdb takes a port number"
  seconds=${seconds:-0} watchdog=${watchdog:-0}
fi
# Heard at real speed, a file takes its own length: more time by default.
if [ -n "$card" ] && [ -z "$capture" ]; then seconds=${seconds:-600}; fi
seconds=${seconds:-60} watchdog=${watchdog:-10}
[[ $watchdog =~ ^[0-9]+$ ]] || usage_error "--watchdog takes whole seconds"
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

# Playing: the card, and where its output goes. The wav backend paces by
# virtual time, so with sleep=off a capture runs as fast as the emulation;
# its mixing engine off passes the card's bytes through untouched. Audible
# playback keeps QEMU asleep while the kernel waits, so it runs at real speed,
# through QEMU's default backend when the machine has an audio device or a
# sound server, else through its "none" backend (still at real speed).
has_audio_output() {
  compgen -G '/dev/snd/pcmC*p' >/dev/null || [ -n "${PULSE_SERVER:-}" ] ||
    [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] ||
    [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]
}
icount=shift=1,sleep=off
kernel_options="watchdog=$watchdog${gdb_port:+ gdb=on}${calls[*]:+ ${calls[*]}}"
append="abort=$abort timer=$timer $kernel_options"
sound=()
# The card's devices; the last one carries the audio backend. HDA is a
# controller with a codec on its bus.
devices=(-device AC97)
[ "$card" = sb16 ] && devices=(-device sb16)
if [ "$card" = hda ]; then
  hda_controller=intel-hda hda_codec=hda-output
  [ "$hda_model" = hda:ich9 ] && hda_controller=ich9-intel-hda
  [ "$hda_model" = hda:duplex ] && hda_codec=hda-duplex
  # QEMU's codec lists every verb it receives on standard error at debug=2.
  devices=(-device "$hda_controller" -device "$hda_codec${RING0_HDA_CODEC_DEBUG:+,debug=$RING0_HDA_CODEC_DEBUG}")
fi
if [ -n "$card" ]; then
  append="abort=$abort timer=off play=$card $kernel_options"
  errors=$(mktemp)
  trap 'rm -f "$errors"' EXIT
  if [ -n "$capture" ]; then
    case $capture in *,*) echo "ring0: a capture path cannot hold a comma: $capture" >&2; exit 2 ;; esac
    devices[-1]+=,audiodev=snd0
    sound=(-audiodev "wav,id=snd0,path=$capture,out.mixing-engine=off" "${devices[@]}")
  elif has_audio_output; then
    icount=shift=1
    sound=("${devices[@]}")
    echo "ring0: playing on $card through QEMU's default audio backend, at real speed"
  else
    icount=shift=1
    devices[-1]+=,audiodev=snd0
    sound=(-audiodev "none,id=snd0" "${devices[@]}")
    echo "ring0: this machine has no audio device (no /dev/snd playback device, no sound server):" \
      "playing on $card through QEMU's \"none\" audio backend, at real speed; nothing will be heard"
  fi
fi
debug=()
if [ -n "$gdb_port" ]; then
  debug=(-gdb "tcp::$gdb_port" -S)
  echo "ring0: waiting for gdb on port $gdb_port: gdb $kernel -ex 'target remote :$gdb_port'" >&2
fi

# TCG with -cpu max (NX), instruction counting for a deterministic timer,
# no reboot on a triple fault, the verdict through isa-debug-exit, a watchdog
# device whose NMI stops module code that runs with interrupts off.
boot() {
  timeout --kill-after=5 "$seconds" qemu-system-i386 \
    -accel tcg -cpu max -m 128 -nodefaults -display none -no-reboot \
    -icount "$icount" -rtc clock=vm \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 "${sound[@]}" \
    -device ib700 -action watchdog=inject-nmi \
    -serial stdio \
    "${debug[@]}" -kernel "$kernel" -append "$append" -initrd "$initrd" </dev/null
}
# Playing, QEMU's audio messages are sifted below. Otherwise its standard
# error stays ours: reopening /dev/fd/2 would truncate a log file that
# standard output writes to as well.
if [ -n "$card" ]; then boot 2>"$errors"; else boot; fi
status=$?

# What QEMU says about audio: the input voices the wav backend cannot give,
# the default backend's search and its deprecation warning are noise; an
# output voice it could not open means nothing was heard.
if [ -n "$card" ]; then
  grep -v -e "Failed to create voice \`ac97\.\(pi\|mc\)'" -e 'does not support 2147483647 playback voices' \
    -e '^ALSA lib ' -e '^alsa: ' -e 'module audio-audio-.* not found' \
    -e 'audiodev default parameter is deprecated' -e '^audio: Failed to create voice' "$errors" >&2
  if grep -q "Failed to create voice \`\(ac97\.po\|sb16\|dac\)'" "$errors"; then
    echo "ring0: nothing was heard: QEMU's default audio backend could not open an output voice" \
      "($(grep -m1 'Could not initialize DAC' "$errors" || echo 'no reason given'))"
  fi
fi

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
