#!/usr/bin/env bash
# The module build refuses an object that imports what the host does not
# provide: configures tests/contract/probe with the built modhost, checks
# that a clean module builds, then that one whose struct copy became a memcpy
# call fails with memcpy named in the build output.
# Usage: build_fails_on_import.sh SOURCE_DIR MODHOST WORK_DIR
set -euo pipefail
source_dir=$1
modhost=$2
work=$3

rm -rf "$work"
mkdir -p "$work"
cmake -S "$source_dir/tests/contract/probe" -B "$work" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i386-linux.cmake" \
  -DTAVRIK_SOURCE_DIR="$source_dir" -DMODHOST="$modhost" >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log"
  echo "FAIL: the probe project does not configure"
  exit 1
}

if ! cmake --build "$work" --target probe_clean >"$work/clean.log" 2>&1; then
  cat "$work/clean.log"
  echo "FAIL: a module within the contract did not build"
  exit 1
fi

if cmake --build "$work" --target probe_struct_copy >"$work/copy.log" 2>&1; then
  cat "$work/copy.log"
  echo "FAIL: a module importing memcpy built"
  exit 1
fi
if ! grep -q 'imports `memcpy`, which the host does not provide' "$work/copy.log"; then
  cat "$work/copy.log"
  echo "FAIL: the build failed without naming memcpy"
  exit 1
fi
if [ -e "$work/out/probe_struct_copy.o" ]; then
  echo "FAIL: the refused object was shipped to out/"
  exit 1
fi
grep 'memcpy' "$work/copy.log"
echo "PASS: the build refused the memcpy import"
