#!/bin/bash
# gdb_session.sh modhost MODHOST TAVRIK_O WAV [SYMBOLS_O]
# gdb_session.sh ring0 RING0 RING0_ELF TAVRIK_O WAV
# A module developer's gdb session against either host, in batch mode: stop
# where the host announced the module's sections, load the add-symbol-file
# line it printed, break on tavrik_open, continue, and check that the
# backtrace stops inside tavrik_open by the module's own symbol name. With
# SYMBOLS_O (the module's unstripped twin) the line names that object
# instead, and the backtrace must give tavrik_open's source line and
# arguments.
set -u
host=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -z "${guest:-}" ] || kill "$guest" 2>/dev/null' EXIT
log=$work/host.log
symbols=${5:-}
[ "$host" = modhost ] && symbols=${4:-}
take_line="grep '^add-symbol-file '"
[ -z "$symbols" ] || take_line="sed -n 's|^add-symbol-file [^ ]*|add-symbol-file $symbols|p'"
session=(-ex "shell $take_line '$log' > '$work/symbols.gdb'"
         -ex "source $work/symbols.gdb" -ex "break tavrik_open" -ex continue -ex bt -ex kill)
case $host in
  modhost)
    modhost=$1 tavrik=$2 wav=$3
    out=$(timeout 120 gdb -batch -nx -ex "break modhost_module_placed" \
            -ex "run wav --symbols '$tavrik' '$wav' > '$log'" "${session[@]}" "$modhost" 2>&1)
    ;;
  ring0)
    ring0=$1 kernel=$2 tavrik=$3 wav=$4
    # A free port for QEMU's gdb stub: other sessions may run beside this one.
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "$ring0" --gdb="$port" --timeout=120 "$tavrik" "$wav" >"$log" 2>&1 &
    guest=$!
    for _ in $(seq 50); do grep -q "waiting for gdb" "$log" && break; sleep 0.1; done
    out=$(timeout 120 gdb -batch -nx -ex "target remote :$port" -ex "break ring0_module_placed" \
            -ex continue "${session[@]}" "$kernel" 2>&1)
    ;;
  *) echo "gdb_session: no host $host"; exit 2 ;;
esac
ok=1
grep -Eq "^add-symbol-file $tavrik( -s [^ ]+ 0x[0-9a-f]{8})+$" "$log" ||
  grep -Eq "^add-symbol-file .*/$(basename "$tavrik")( -s [^ ]+ 0x[0-9a-f]{8})+$" "$log" ||
  { echo "gdb_session: no add-symbol-file line from $host"; ok=0; }
if [ -z "$symbols" ]; then
  grep -Eq '^#0 +0x[0-9a-f]+ in tavrik_open \(\)$' <<<"$out" ||
    { echo "gdb_session: the backtrace does not stop in tavrik_open"; ok=0; }
else
  size=$(stat -c %s "$wav")
  grep -Eq "^#0 +tavrik_open \(buffer=0x[0-9a-f]+ .*, size=$size, info=0x[0-9a-f]+\) at .*/tavrik\.cpp:[0-9]+$" <<<"$out" ||
    { echo "gdb_session: the backtrace gives no source line or arguments of tavrik_open"; ok=0; }
fi
[ $ok -eq 1 ] && exit 0
echo "---- host output"; cat "$log"
echo "---- gdb"; echo "$out"
exit 1
