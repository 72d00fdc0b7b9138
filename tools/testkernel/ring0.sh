#!/usr/bin/env bash
# ring0: boots the ring-0 test kernel (ring0.elf beside this script, or
# ../share/tavrik/ring0.elf in an installed sysroot) under QEMU with the
# given files as boot modules. Options and exit status: ring0 --help.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
host_name=ring0
host_script=$here/host_script.sh
[ -f "$host_script" ] || host_script=$here/../share/tavrik/host_script.sh
# shellcheck source=tools/hostscript/host_script.sh
. "$host_script" || { echo "ring0: cannot read $host_script" >&2; exit 9; }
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
capture_temp=
# The guest's 128 MiB hold the kernel, the files and at least 16 MiB of page
# pool and heap: 110 MiB of files boot, 120 MiB end in "too little memory".
max_input_bytes=$((96 << 20))

help_text() {
  cat <<EOF_HELP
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
                   playing audibly; 0 for none)
  --watchdog=SECONDS  stop a module call still running after SECONDS of guest
                   time and report the call and the place it stopped
                   (default 10, 0 for none, at most 86400); code that runs
                   with interrupts off is stopped by the watchdog device's
                   NMI after 2 s
  --gdb            start QEMU's gdb stub with the guest waiting for gdb's
                   continue, on the first free port from 1234 up (ring0
                   prints it); the kernel prints each module's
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
                   backend. OUT.wav is written beside itself and renamed into
                   place only when the boot passed and the capture is whole;
                   it may not be one of the FILEs
  --call SYMBOL    after the cases, call SYMBOL, an export of a loaded
                   module taking no arguments and returning an int, in every
                   module that exports it; prints "ring0: call MODULE SYMBOL
                   returned N, stack B of 4096 bytes". May be given up to 8
                   times; --call=SYMBOL works too
  -h, --help       show this text and exit 0
  --               every argument after it is a FILE

The boot goes on after a printf conversion the host does not offer, a
double or foreign kfree and a write past a block, so every such problem of
the run is reported; a trap, a wrecked heap header and a module the loader
refuses end or fail the boot with their own report; an init_module that
fails makes the verdict refused. At the end come the leaks and the deepest
stack use of each export.

Files altogether may hold at most $max_input_bytes bytes (the guest has
128 MiB).

Exit status:
EOF_HELP
  host_exit_help "its init_module returned an error, or it refused a
     WAV file given to --play" "standard output, --capture" "  3  a module's abort halted the kernel (--abort=halt)
  4  a module's printf used a conversion the host does not offer (%s %u %02X
     %04X) and nothing else failed
"
  cat <<'EOF_HELP'
An object the loader refuses (not ELF, an unknown import, ...) or one
without init_module breaks the host contract: status 1.
EOF_HELP
}

usage_error() {
  echo "ring0: $1" >&2
  echo "usage: ring0 [--abort=return|halt] [--no-timer] [--timeout=SECONDS] [--watchdog=SECONDS] [--gdb[=PORT]] [--call SYMBOL]... [--] FILE... (ring0 --help)" >&2
  echo "       ring0 --play[=ac97|sb16|hda|hda:ich9|hda:duplex] [--capture=OUT.wav] [--timeout=SECONDS] [--] TAVRIK_O FILE.wav..." >&2
  exit $EXIT_USAGE
}

add_call() {
  [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || usage_error "--call needs a symbol name, not '$1'"
  calls+=("call=$1")
}

# whole_seconds OPTION VALUE MAX: exits with a usage error unless VALUE is a
# whole number no larger than MAX.
whole_seconds() {
  [[ $2 =~ ^[0-9]{1,9}$ ]] && [ "$2" -le "$3" ] ||
    usage_error "$1 takes whole seconds from 0 to $3, not '$2'"
}

while [ $# -gt 0 ]; do
  case $1 in
    --abort=return | --abort=halt) abort=${1#--abort=} ;;
    --no-timer) timer=off ;;
    --timeout=*) seconds=${1#--timeout=}; whole_seconds --timeout "$seconds" 999999999 ;;
    --watchdog=*) watchdog=${1#--watchdog=}; whole_seconds --watchdog "$watchdog" 86400 ;;
    --gdb) gdb_port=free ;;
    --gdb=*)
      gdb_port=${1#--gdb=}
      [[ $gdb_port =~ ^[0-9]{1,5}$ ]] && [ "$gdb_port" -ge 1 ] && [ "$gdb_port" -le 65535 ] ||
        usage_error "--gdb takes a port number from 1 to 65535, not '$gdb_port'"
      ;;
    --call=*) add_call "${1#--call=}" ;;
    --call) [ $# -ge 2 ] || usage_error "--call needs a symbol"; add_call "$2"; shift ;;
    --play | --play=ac97) card=ac97 ;;
    --play=sb16) card=sb16 ;;
    --play=hda | --play=hda:ich9 | --play=hda:duplex) card=hda hda_model=${1#--play=} ;;
    --capture=*) capture=${1#--capture=}; [ -n "$capture" ] || usage_error "--capture needs a file name" ;;
    -h | --help) help_text || exit $EXIT_UNWRITTEN; exit 0 ;;
    --) shift; files+=("$@"); break ;;
    -*) usage_error "unknown option $1" ;;
    *) files+=("$1") ;;
  esac
  shift
done
[ ${#files[@]} -gt 0 ] || usage_error "no files to boot"
[ ${#calls[@]} -le 8 ] || usage_error "more than 8 --call options"
[ -z "$capture" ] || [ -n "$card" ] || usage_error "--capture needs --play"
# Under gdb the guest stops at breakpoints: no limit unless one was given.
[ -z "$gdb_port" ] || seconds=${seconds:-0} watchdog=${watchdog:-0}
# Heard at real speed, a file takes its own length: more time by default.
if [ -n "$card" ] && [ -z "$capture" ]; then seconds=${seconds:-600}; fi
seconds=${seconds:-60} watchdog=${watchdog:-10}
command -v qemu-system-i386 >/dev/null || die $EXIT_NO_QEMU "qemu-system-i386 is not installed"
[ -f "$kernel" ] || die $EXIT_NO_QEMU "no kernel at $kernel"

# One -initrd entry per file: "PATH KIND", entries joined by commas, so a
# comma inside a path is written twice.
initrd=
total_bytes=0
for f in "${files[@]}"; do
  check_input "$f"
  case $f in
    *.o) kind=object ;;
    *.wav | *.WAV) kind=wav ;;
    *.pack) kind=pack ;;
    *) usage_error "$f is neither .o, .wav nor .pack" ;;
  esac
  case $f in *' '*) usage_error "a path with a space cannot be a boot module: $f" ;; esac
  bytes=$(file_bytes "$f")
  [ "$bytes" -le "$max_input_bytes" ] ||
    die $EXIT_UNREADABLE "$f is $bytes bytes; the guest holds at most $max_input_bytes bytes of files"
  total_bytes=$((total_bytes + bytes))
  # gdb reads the object by this path: make it whole.
  [ -z "$gdb_port" ] || f=$(realpath "$f")
  initrd+=${initrd:+,}${f//,/,,}" $kind"
done
[ "$total_bytes" -le "$max_input_bytes" ] ||
  die $EXIT_UNREADABLE "the files total $total_bytes bytes; the guest holds at most $max_input_bytes bytes of them"

# The capture goes to a new file beside OUT.wav, renamed onto it at the end.
if [ -n "$capture" ]; then
  case $capture in *,*) usage_error "a capture path cannot hold a comma: $capture" ;; esac
  for f in "${files[@]}" "$kernel"; do
    [ ! "$capture" -ef "$f" ] || usage_error "the capture $capture is an input of the boot: it would be overwritten"
  done
  temp_beside "$capture" capture_temp
fi

# The first port from 1234 up that no socket listens on (/proc/net/tcp*).
free_gdb_port() {
  local -A taken=()
  local hex port
  while read -r hex; do taken[$((16#$hex))]=1; done < <(
    awk 'FNR > 1 && $4 == "0A" { sub(/.*:/, "", $2); print $2 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  for ((port = 1234; port < 65536; ++port)); do
    [ -n "${taken[$port]:-}" ] || break
  done
  echo "$port"
}
[ "$gdb_port" != free ] || gdb_port=$(free_gdb_port)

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
  if [ -n "$capture" ]; then
    devices[-1]+=,audiodev=snd0
    sound=(-audiodev "wav,id=snd0,path=$capture_temp,out.mixing-engine=off" "${devices[@]}")
  elif has_audio_output; then
    icount=shift=1
    sound=("${devices[@]}")
    say "ring0: playing on $card through QEMU's default audio backend, at real speed"
  else
    icount=shift=1
    devices[-1]+=,audiodev=snd0
    sound=(-audiodev "none,id=snd0" "${devices[@]}")
    say "ring0: this machine has no audio device (no /dev/snd playback device, no sound server):" \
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
boot=(timeout --kill-after=5 "$seconds" qemu-system-i386
  -accel tcg -cpu max -m 128 -nodefaults -display none -no-reboot
  -icount "$icount" -rtc clock=vm
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 "${sound[@]}"
  -device ib700 -action watchdog=inject-nmi
  -serial stdio
  "${debug[@]}" -kernel "$kernel" -append "$append" -initrd "$initrd")

# The console reaches standard output through tee, whose status tells a lost
# standard output, and which keeps a copy for the checks below. QEMU's
# standard error is kept in a file and shown after the boot.
host_work=$(mktemp -d) || die $EXIT_UNWRITTEN "cannot make a work folder in ${TMPDIR:-/tmp}"
serial=$host_work/serial errors=$host_work/errors
mkfifo "$serial" || die $EXIT_UNWRITTEN "cannot make a pipe in $host_work"
tee -- "$host_work/console" <"$serial" &
tee_pid=$!
# Ends tee once QEMU is gone: opening the pipe read-write never blocks, and
# lets a tee still waiting for a writer see its end too.
end_console() {
  local fd
  exec {fd}<>"$serial"
  exec {fd}>&-
  wait "$tee_pid" || host_stdout_lost=1
}
host_on_stop=end_console
run_stoppable "$serial" "$errors" "${boot[@]}"
status=$host_status
end_console
host_on_stop=
# QEMU that refused to start exits with 1 before the kernel printed anything.
never_started=
if [ "$status" = 1 ] && [ ! -s "$host_work/console" ]; then never_started=1; fi

# What QEMU says about audio: the input voices the wav backend cannot give,
# the default backend's search and its deprecation warning are noise; an
# output voice it could not open means nothing was heard.
if [ -n "$card" ]; then
  grep -v -e "Failed to create voice \`ac97\.\(pi\|mc\)'" -e 'does not support 2147483647 playback voices' \
    -e '^ALSA lib ' -e '^alsa: ' -e 'module audio-audio-.* not found' \
    -e 'audiodev default parameter is deprecated' -e '^audio: Failed to create voice' "$errors" >&2
  if [ -z "$capture" ] && grep -q "Failed to create voice \`\(ac97\.po\|sb16\|dac\)'" "$errors"; then
    say "ring0: nothing was heard: QEMU's default audio backend could not open an output voice" \
      "($(grep -m1 'Could not initialize DAC' "$errors" || echo 'no reason given'))"
  fi
elif [ -z "$never_started" ]; then
  cat -- "$errors" >&2
fi

# QEMU exits with (value << 1) | 1 for the value the kernel wrote
# (tools/testkernel/verdict.h).
case $status in
  33) result=0 ;;
  35) result=3 ;;
  37) result=$EXIT_MISBEHAVED ;;
  39) result=4 ;; # a refused printf conversion: contract::kExitConversionRefused
  41) result=$EXIT_REFUSED ;;
  124 | 137)
    say "ring0: no verdict within ${seconds} s (the kernel hung)"
    result=$EXIT_MISBEHAVED
    ;;
  *)
    if [ -n "$never_started" ]; then
      die $EXIT_NO_QEMU "QEMU did not start: $(qemu_start_failure "$errors")"
    fi
    say "ring0: QEMU ended with status $status and no verdict (a triple fault or a crash)"
    result=$EXIT_MISBEHAVED
    ;;
esac

# The capture is kept when the boot passed and it is whole, with every byte
# the card played (an HDA codec may add a few zero frames it pulled ahead).
if [ -n "$capture" ]; then
  if [ "$result" -ne 0 ]; then
    echo "ring0: no capture written: the boot did not pass; $capture is left as it was" >&2
  else
    played=$(sed -nE "s/^ring0: play: .* on $card: ([0-9]+) bytes in .*/\\1/p" "$host_work/console" |
      awk '{ n += $1 } END { print n + 0 }')
    keep_capture "$capture_temp" "$capture" "$played"
  fi
fi
host_finish "$result"
