#!/bin/bash
# check_fill_dependence.sh FIRST COMMAND...
#
# COMMAND runs the case runner on a module whose output depends on a kmalloc
# byte it never wrote (tests/fault_fixtures/unwritten_read.o). Running the
# case under both of the host's fills, the runner must end the case with the
# line naming the first line that differs; FIRST is a pattern for the byte
# the host's first fill gives (A5 in modhost; ring 0 hands memory out as it is).
set -uo pipefail
first=$1
shift
transcript=$("$@")
want="fills differ at line 3: \"console last byte $first\" with the first, \"console last byte 5A\" with the second"
if ! tail -n 1 <<<"$transcript" | grep -Eqx "$want"; then
  echo "check_fill_dependence: the transcript does not end with: $want" >&2
  echo "$transcript" >&2
  exit 1
fi
