#!/usr/bin/env bash
# Loads each built module into the stand-in host and shows what it printed on
# the kernel console and what it handed to abort.
set -euo pipefail
build=${1:-build}

modhost=$build/out/modhost
if [ ! -x "$modhost" ]; then
  echo "10-modules: no modhost in $build (run make first)" >&2
  exit 1
fi

echo "== Modules in the stand-in host (console lines, abort messages, load and unload)"
for module in "$build/out/debug.o" "$build/out/tavrik.o"; do
  if [ ! -e "$module" ]; then
    echo "-- $(basename "$module"): not built"
    continue
  fi
  echo "-- modhost load $(basename "$module")"
  "$modhost" load "$module"
done

if [ -e "$build/out/debug.o" ]; then
  echo "-- modhost load --abort=end debug.o (abort stops the load, as in the kernel)"
  "$modhost" load --abort=end "$build/out/debug.o" 2>&1 || echo "   exit code $?"
fi
