#!/bin/bash
# kit_cmake_package.sh SYSROOT WORK EXPECT_BOOT WAV: the installed example
# CMake project, configured against SYSROOT alone (find_package(tavrik 1.0)),
# builds its module by the kit's rule and its host; the module loads in the
# installed modhost and answers ring0 --call, the host gives modhost wav's
# answer on WAV, and a project asking for a version the kit is not is refused.
set -u
root=$1 work=$2 expect=$3 wav=$4
rm -rf "$work"
mkdir -p "$work/version"
fail() { echo "kit_cmake_package: $*"; exit 1; }
configure=(-DCMAKE_PREFIX_PATH="$root" -DCMAKE_TOOLCHAIN_FILE="$root/lib/cmake/tavrik/i386-linux.cmake")
cmake -S "$root/share/tavrik/examples/cmake_project" -B "$work/build" "${configure[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the example project does not configure"; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the example project does not build"; }
[ -f "$work/build/symbols/hello.o" ] || fail "no unstripped twin symbols/hello.o beside hello.o"

bash "$(dirname "$0")/check_hello_module.sh" "$root" "$work/build/hello.o" "$expect" ||
  fail "the module built by CMake does not load or answer"

"$work/build/minimal_host" "$root/lib/modules/tavrik.o" "$wav" "$work/mine.wav" >"$work/mine.txt" 2>&1
echo "status $?" >>"$work/mine.txt"
"$root/bin/modhost" wav "$root/lib/modules/tavrik.o" "$wav" -o "$work/mine.wav.ref" >"$work/ref.txt" 2>&1
echo "status $?" >>"$work/ref.txt"
sed -i "s|$work/mine.wav.ref|$work/mine.wav|" "$work/ref.txt"
diff -u "$work/ref.txt" "$work/mine.txt" || fail "the host built by CMake answers otherwise than modhost wav"
cmp "$work/mine.wav.ref" "$work/mine.wav" || fail "the host built by CMake writes another WAV than modhost wav"

# The version file: a major version the kit is not must be refused.
printf 'cmake_minimum_required(VERSION 3.25)\nproject(v NONE)\nfind_package(tavrik 2.0 CONFIG REQUIRED)\n' \
  >"$work/version/CMakeLists.txt"
if cmake -S "$work/version" -B "$work/version/build" -DCMAKE_PREFIX_PATH="$root" >"$work/version.log" 2>&1; then
  fail "find_package(tavrik 2.0) was accepted by the $(grep -o 'PACKAGE_VERSION "[^"]*"' \
    "$root/lib/cmake/tavrik/tavrikConfigVersion.cmake" | head -n 1) package"
fi
grep -q 'compatible' "$work/version.log" || { cat "$work/version.log"; fail "refused for another reason"; }
echo "kit_cmake_package: module built, audited, loaded and called; host as modhost wav; 2.0 refused"
