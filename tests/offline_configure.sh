#!/bin/bash
# offline_configure.sh SOURCE WORK: configures SOURCE afresh in WORK with apt
# pointed at an archive that does not answer (a proxy on a closed port, as a
# machine without a network sees it). The configure must succeed with one
# line saying the Linux host is not built and why, and each Linux test must
# be reported as not run with that reason: skipped, never passed.
set -u
src=$1 work=$2
fail() { echo "offline_configure: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
printf 'Acquire::http::Proxy "http://127.0.0.1:9";\nAcquire::https::Proxy "http://127.0.0.1:9";\nAcquire::Retries "0";\n' \
  >"$work/apt.conf"
export APT_CONFIG=$work/apt.conf
cmake --preset default -S "$src" -B "$work/build" >"$work/configure.out" 2>"$work/configure.err" ||
  { cat "$work/configure.err"; fail "the configure failed without the package archive"; }
lines=$(grep -c '^linuxhost: the Linux host is not built: ' "$work/configure.err")
[ "$lines" -eq 1 ] || { cat "$work/configure.err"; fail "$lines lines say the Linux host is not built, not one"; }
listed=$(cd "$work/build" && ctest -N -L linux | grep -c 'Test *#')
[ "$listed" -ge 1 ] || fail "no test under the linux label"
(cd "$work/build" && ctest -L linux -V >"$work/ctest.out" 2>&1)
skipped=$(grep -c '\*\*\*Skipped' "$work/ctest.out")
passed=$(grep -Ec 'Test +#[0-9]+: .* Passed' "$work/ctest.out")
[ "$skipped" -eq "$listed" ] && [ "$passed" -eq 0 ] ||
  { cat "$work/ctest.out"; fail "$listed linux tests: $skipped skipped, $passed passed"; }
grep -q 'not run: the Linux host is not built: ' "$work/ctest.out" || fail "the skipped tests do not say why"
rm -rf "$work"
echo "offline_configure: configured without the archive; $listed linux tests reported as not run, with the reason"
