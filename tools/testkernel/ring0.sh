#!/usr/bin/env bash
# ring0 [--abort=return|halt] [--no-timer] [--timeout=SECONDS] FILE...
# ring0 --play[=ac97|sb16] [--capture=OUT.wav] [--timeout=SECONDS] TAVRIK_O FILE.wav...
#
# Boots the ring-0 test kernel (ring0.elf beside this script) under QEMU
# with the given files as boot modules: *.o module objects (loaded in this
# order), *.wav files and *.pack case packs (run against the audio parser
# module among the objects). Prints the serial console: module lines, load
# and trap reports, transcripts, the timer case, stack marks and the verdict.
#
# --play hands each WAV file to the play case instead (no transcript, no
# timer case): converted by the module and played on an AC97 (the default)
# or a Sound Blaster 16. With --capture QEMU's wav backend records exactly
# what the card played into OUT.wav (its header always says 44100 Hz stereo
# 16-bit) as fast as the emulation goes; without it the card plays at real
# speed through QEMU's default audio backend.
#
# Exit status: 0 pass, 3 a module's abort halted the kernel (--abort=halt),
# 1 anything else (a failed check, a refused module, a triple fault, a hang),
# 2 usage.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kernel=${RING0_KERNEL:-$here/ring0.elf}
abort=return
timer=on
seconds=
files=()
card=
capture=

usage() {
  sed -n '2,3p' "$0" | sed 's/^# //' >&2
  exit 2
}

for arg in "$@"; do
  case $arg in
    --abort=return | --abort=halt) abort=${arg#--abort=} ;;
    --no-timer) timer=off ;;
    --timeout=*) seconds=${arg#--timeout=} ;;
    --play | --play=ac97) card=ac97 ;;
    --play=sb16) card=sb16 ;;
    --capture=?*) capture=${arg#--capture=} ;;
    -h | --help) usage ;;
    -*) echo "ring0: unknown option $arg" >&2; usage ;;
    *) files+=("$arg") ;;
  esac
done
[ ${#files[@]} -gt 0 ] || usage
# Heard at real speed, a file takes its own length: more time by default.
if [ -n "$card" ] && [ -z "$capture" ]; then seconds=${seconds:-600}; else seconds=${seconds:-60}; fi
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
append="abort=$abort timer=$timer"
sound=()
errors=/dev/fd/2
device=AC97
[ "$card" = sb16 ] && device=sb16
[ -z "$capture" ] || [ -n "$card" ] || { echo "ring0: --capture needs --play" >&2; usage; }
if [ -n "$card" ]; then
  append="abort=$abort timer=off play=$card"
  errors=$(mktemp)
  trap 'rm -f "$errors"' EXIT
  if [ -n "$capture" ]; then
    case $capture in *,*) echo "ring0: a capture path cannot hold a comma: $capture" >&2; exit 2 ;; esac
    sound=(-audiodev "wav,id=snd0,path=$capture,out.mixing-engine=off" -device "$device,audiodev=snd0")
  elif has_audio_output; then
    icount=shift=1
    sound=(-device "$device")
    echo "ring0: playing on $card through QEMU's default audio backend, at real speed"
  else
    icount=shift=1
    sound=(-audiodev "none,id=snd0" -device "$device,audiodev=snd0")
    echo "ring0: this machine has no audio device (no /dev/snd playback device, no sound server):" \
      "playing on $card through QEMU's \"none\" audio backend, at real speed; nothing will be heard"
  fi
fi

# TCG with -cpu max (NX), instruction counting for a deterministic timer,
# no reboot on a triple fault, the verdict through isa-debug-exit.
timeout --kill-after=5 "$seconds" qemu-system-i386 \
  -accel tcg -cpu max -m 128 -nodefaults -display none -no-reboot \
  -icount "$icount" -rtc clock=vm \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 "${sound[@]}" \
  -serial stdio \
  -kernel "$kernel" -append "$append" -initrd "$initrd" </dev/null 2>"$errors"
status=$?

# What QEMU says about audio: the input voices the wav backend cannot give,
# the default backend's search and its deprecation warning are noise; an
# output voice it could not open means nothing was heard.
if [ -n "$card" ]; then
  grep -v -e "Failed to create voice \`ac97\.\(pi\|mc\)'" -e 'does not support 2147483647 playback voices' \
    -e '^ALSA lib ' -e '^alsa: ' -e 'module audio-audio-.* not found' \
    -e 'audiodev default parameter is deprecated' -e '^audio: Failed to create voice' "$errors" >&2
  if grep -q "Failed to create voice \`\(ac97\.po\|sb16\)'" "$errors"; then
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
  124 | 137) echo "ring0: no verdict within ${seconds} s (the kernel hung)" ;;
  *) echo "ring0: QEMU ended with status $status and no verdict (a triple fault or a crash)" ;;
esac
exit 1
