# host_script.sh: sourced by ring0 and linuxhost, the two commands that boot
# a kernel under QEMU. What they share: their exit statuses, the checks of
# input and output paths, outputs written whole or not at all, and a QEMU run
# that ^C, SIGTERM or SIGHUP stops at once. The caller sets host_name first;
# every line printed here starts with it.

readonly EXIT_MISBEHAVED=1 EXIT_USAGE=2 EXIT_UNREADABLE=6 EXIT_REFUSED=7 EXIT_UNWRITTEN=8 \
  EXIT_NO_QEMU=9

# host_exit_help REFUSED OUTPUTS [LINES]: the --help lines of the exit
# statuses, with the command's own cases of a refusal and its outputs, and
# LINES for its own statuses after 2.
host_exit_help() {
  cat <<EOF_STATUS
  0  the module's verdict is pass
  $EXIT_MISBEHAVED  the module misbehaved or the boot failed: a report on the console
     (a fault, a heap or guard report, a leak, a watchdog), a hang, a crash
  $EXIT_USAGE  a usage error (a usage line on standard error)
${3:-}  $EXIT_UNREADABLE  an input could not be read: no such file, a directory, unreadable,
     or larger than the guest holds (its size and the limit are given)
  $EXIT_REFUSED  the module refused: $1
  $EXIT_UNWRITTEN  an output could not be written ($2); an old file
     is left as it was
  $EXIT_NO_QEMU  QEMU could not run: not installed, no kernel, or QEMU refused to start
     (its own reason is given)
  130, 143, 129  stopped by SIGINT (^C), SIGTERM or SIGHUP, QEMU with it
EOF_STATUS
}

# die STATUS MESSAGE: "NAME: MESSAGE" on standard error, then exit STATUS.
die() {
  echo "$host_name: $2" >&2
  exit "$1"
}

# say LINE: a line on standard output; a failed write is remembered and ends
# the command with EXIT_UNWRITTEN (host_finish).
host_stdout_lost=0
say() { printf '%s\n' "$*" 2>/dev/null || host_stdout_lost=1; }

# check_input PATH: exits EXIT_UNREADABLE unless PATH is a regular file this
# process can open.
check_input() {
  if [ -d "$1" ]; then
    die $EXIT_UNREADABLE "$1 is a directory, not a file"
  elif [ ! -e "$1" ]; then
    die $EXIT_UNREADABLE "no such file: $1"
  elif [ ! -f "$1" ]; then
    die $EXIT_UNREADABLE "$1 is not a regular file"
  elif ! { : <"$1"; } 2>/dev/null; then
    die $EXIT_UNREADABLE "cannot read $1"
  fi
}

# file_bytes PATH: its size in bytes.
file_bytes() { stat -L -c %s -- "$1"; }

# Temporary files not yet renamed into place, and the command's work folder
# (host_work), removed at exit.
host_temps=()
host_work=
host_cleanup() {
  [ ${#host_temps[@]} -eq 0 ] || rm -f -- "${host_temps[@]}"
  [ -z "$host_work" ] || rm -rf -- "$host_work"
}
trap host_cleanup EXIT

# temp_beside TARGET VAR: a new empty file in TARGET's directory, its path in
# VAR, to be renamed onto TARGET by put_in_place; exits EXIT_UNWRITTEN when
# TARGET cannot be replaced so. Never replaces anything but a regular file.
temp_beside() {
  local target=$1 dir made
  if [ -d "$target" ]; then
    die $EXIT_UNWRITTEN "cannot write $target: it is a directory"
  elif [ -e "$target" ] && [ ! -f "$target" ]; then
    die $EXIT_UNWRITTEN "cannot write $target: not a regular file (only a file is replaced)"
  fi
  dir=$(dirname -- "$target")
  [ -d "$dir" ] || die $EXIT_UNWRITTEN "cannot write $target: no such directory"
  made=$(mktemp -- "$dir/.$(basename -- "$target").XXXXXX" 2>&1) ||
    die $EXIT_UNWRITTEN "cannot write $target: ${made##*: }"
  host_temps+=("$made")
  printf -v "$2" '%s' "$made"
}

# put_in_place TEMP TARGET: TEMP, whole, flushed to disk and renamed onto
# TARGET, with the permissions a new file gets; exits EXIT_UNWRITTEN if any
# step fails, TARGET then as it was.
put_in_place() {
  chmod "$(printf '%o' $((0666 & ~$(umask))))" -- "$1" && sync -- "$1" && mv -f -- "$1" "$2" ||
    die $EXIT_UNWRITTEN "could not put $2 in place: it is left as it was"
}

# keep_capture TEMP TARGET PLAYED: QEMU's wav recording in TEMP put in place
# as TARGET when it is whole: its header's sizes agree with its length and
# its data holds at least PLAYED bytes (the bytes the card was given). QEMU's
# wav backend reports a failed write on standard error and goes on, so the
# file itself is the one witness; exits EXIT_UNWRITTEN otherwise.
keep_capture() {
  local bytes riff data
  bytes=$(file_bytes "$1")
  riff=$(od -An -t u4 -j 4 -N 4 -- "$1" | tr -d ' ')
  data=$(od -An -t u4 -j 40 -N 4 -- "$1" | tr -d ' ')
  [ "$bytes" -ge $((44 + $3)) ] && [ "$riff" = $((bytes - 8)) ] && [ "$data" = $((bytes - 44)) ] ||
    die $EXIT_UNWRITTEN "the capture could not be written whole ($bytes of $((44 + $3)) bytes); $2 is left as it was"
  put_in_place "$1" "$2"
}

# copy_whole SOURCE TEMP TARGET: SOURCE copied into TEMP (from temp_beside),
# then put in place.
copy_whole() {
  cp -- "$1" "$2" 2>/dev/null || die $EXIT_UNWRITTEN "could not write $3: it is left as it was"
  put_in_place "$2" "$3"
}

# host_finish STATUS: exits STATUS, or EXIT_UNWRITTEN with a line saying so
# if standard output could not be written.
host_finish() {
  [ "$host_stdout_lost" -eq 0 ] || die $EXIT_UNWRITTEN "standard output could not be written"
  exit "$1"
}

# run_stoppable OUT ERR COMMAND...: runs COMMAND (timeout and QEMU) in the
# background, its standard output to OUT, its standard error to ERR and its
# standard input from /dev/null, and waits for it, its status in
# host_status. The files are opened by the child alone: a parent holding
# OUT, a pipe, open would keep its reader from ever seeing the end. A signal meanwhile
# stops it: on_signal passes SIGTERM on (timeout passes it to QEMU), waits
# for it and exits with 128 + the signal's number. In the foreground, bash
# would run the trap only once QEMU had ended, and timeout's own process
# group keeps ^C from reaching QEMU.
host_child=
run_stoppable() {
  "${@:3}" >"$1" 2>"$2" </dev/null &
  host_child=$!
  wait "$host_child"
  host_status=$?
  host_child=
}
on_signal() {
  trap '' INT TERM HUP
  if [ -n "$host_child" ]; then
    kill -TERM "$host_child" 2>/dev/null
    wait "$host_child"
  fi
  [ -z "${host_on_stop:-}" ] || "$host_on_stop"
  echo "$host_name: stopped by SIG$1${host_child:+, QEMU with it}" >&2
  exit $((128 + $2))
}
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP

# qemu_start_failure ERRORS: QEMU's own reason from its standard error
# (ERRORS, a file), its "qemu-system-i386: " prefix dropped, or nothing.
qemu_start_failure() {
  sed -n 's/^qemu-system-i386: //p' "$1" | head -n 1
}
