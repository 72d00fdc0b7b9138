#!/usr/bin/env bash
# Builds the deliverables again through tests/contract/deliverables, in fresh
# build directories under WORK_DIR, with the already built modhost as auditor.
#   sealed: a plain build must give tavrik.o, debug.o and hello.exe identical
#           to SHIPPED_DIR's (reproducible across build directories), and so
#           must a Debug build with hostile CMAKE_C(XX)_FLAGS and directory
#           options (module objects take the module flags alone).
#   clang:  the modules built with clang must pass the audit (during the
#           build), hold no LLVM-only section, and pass each TEST_BINARY run
#           against them.
# Usage: deliverables.sh sealed|clang SOURCE_DIR MODHOST SHIPPED_DIR WORK_DIR [TEST_BINARY...]
set -euo pipefail
mode=$1 source_dir=$2 modhost=$3 shipped=$4 work=$5
shift 5

# configure_and_build DIR TARGET... -- CMAKE_ARG...
configure_and_build() {
  local dir=$1 targets=()
  shift
  while [ "$1" != "--" ]; do targets+=("$1"); shift; done
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! cmake -S "$source_dir/tests/contract/deliverables" -B "$dir" \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i386-linux.cmake" \
      -DTAVRIK_SOURCE_DIR="$source_dir" -DMODHOST="$modhost" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "FAIL: $(basename "$dir"): the deliverables project does not configure"
    exit 1
  fi
  local target
  for target in "${targets[@]}"; do
    if ! cmake --build "$dir" --target "$target" >>"$dir/build.log" 2>&1; then
      cat "$dir/build.log"
      echo "FAIL: $(basename "$dir"): $target did not build"
      exit 1
    fi
  done
}

# same_as_shipped DIR FILE...
same_as_shipped() {
  local dir=$1 file failed=0
  shift
  for file in "$@"; do
    if ! cmp -s "$shipped/$file" "$dir/out/$file"; then
      echo "FAIL: $(basename "$dir"): $file differs from $shipped/$file"
      failed=1
    fi
  done
  [ "$failed" = 0 ] || exit 1
}

case $mode in
sealed)
  # Run one after the other: the builds are small, the machine is shared.
  configure_and_build "$work/plain" tavrik debug hello --
  same_as_shipped "$work/plain" tavrik.o debug.o hello.exe
  echo "PASS: a second build directory gives the same tavrik.o, debug.o and hello.exe"

  hostile="-fsanitize=address -pg -fstack-protector-all -fPIC -O0 -g3 -DTAVRIK_HOST_BUILD=1"
  # The compiler checks only compile: the hostile flags need not link.
  configure_and_build "$work/hostile" tavrik debug hello -- \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$hostile" -DCMAKE_CXX_FLAGS="$hostile" \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DHOSTILE_DIRECTORY_OPTIONS=ON
  same_as_shipped "$work/hostile" tavrik.o debug.o hello.exe
  echo "PASS: hostile host flags and build type leave the deliverables unchanged"
  ;;
clang)
  configure_and_build "$work/clang" tavrik debug -- -DHOST_MODULE_COMPILER=clang++
  for object in tavrik.o debug.o; do
    if readelf -SW "$work/clang/out/$object" | grep -q '\.llvm'; then
      readelf -SW "$work/clang/out/$object"
      echo "FAIL: clang's $object has an LLVM-only section"
      exit 1
    fi
  done
  for test_binary in "$@"; do
    if ! TAVRIK_MODULE_DIR="$work/clang/out" "$test_binary" >"$work/clang/$(basename "$test_binary").log" 2>&1; then
      cat "$work/clang/$(basename "$test_binary").log"
      echo "FAIL: $(basename "$test_binary") against the clang-built modules"
      exit 1
    fi
  done
  echo "PASS: clang-built modules pass the audit and $# test programs"
  ;;
*)
  echo "usage: deliverables.sh sealed|clang SOURCE_DIR MODHOST SHIPPED_DIR WORK_DIR [TEST_BINARY...]" >&2
  exit 2
  ;;
esac
