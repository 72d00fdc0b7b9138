#!/bin/bash
# help_covers_options.sh RING0: `ring0 --help` exits 0, writes to standard
# output, and explains every option the command's parser accepts (each
# --word in its case patterns).
set -u
ring0=$1
help=$("$ring0" --help) || { echo "help_covers_options: ring0 --help exited $?"; exit 1; }
options=$(grep -oE '^ +-[^)]*\)' "$ring0" | grep -oE -- '--[a-z-]+' | sort -u)
[ -n "$options" ] || { echo "help_covers_options: no options found in $ring0"; exit 1; }
ok=1
for o in $options; do
  grep -qE -- "^ +(-[a-z], )?$o([= ]|$)" <<<"$help" || { echo "help_covers_options: --help does not explain $o"; ok=0; }
done
[ $ok -eq 1 ] || { echo "---- ring0 --help"; echo "$help"; }
[ $ok -eq 1 ]
