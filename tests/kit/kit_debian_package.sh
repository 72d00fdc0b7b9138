#!/bin/bash
# kit_debian_package.sh REPO BUILD WORK EXPECT_BOOT WAV: builds the Debian
# packages over BUILD (scripts/make-deb), checks them with lintian (no error
# but those debian/*.lintian-overrides explain), unpacks both into a root of
# their own, and runs the kit as a user of the packages would: the commands
# in usr/bin, their man pages, and the module and CMake kit tests against
# the sysroot usr/lib/tavrik.
set -u
repo=$1 build=$2 work=$3 expect=$4 wav=$5
fail() { echo "kit_debian_package: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/root"
debs=$("$repo/scripts/make-deb" "$build" "$work/deb") || fail "make-deb failed"
lint=$(lintian --tag-display-limit 0 "$work"/deb/*.changes 2>&1 | grep -v 'running with root privileges')
if grep -q '^E: ' <<<"$lint"; then
  echo "$lint"
  fail "lintian reports errors"
fi
for deb in $debs; do dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x $deb"; done
root=$work/root
sysroot=$root/usr/lib/tavrik

"$root/usr/bin/modhost" inspect "$sysroot/lib/modules/tavrik.o" >/dev/null || fail "usr/bin/modhost does not inspect tavrik.o"
"$root/usr/bin/ring0" --help >/dev/null || fail "usr/bin/ring0 --help fails"
for page in modhost ring0; do
  LC_ALL=C MANWIDTH=100 man -l -P cat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^NAME" ||
    fail "man -l usr/share/man/man1/$page.1.gz shows no page"
done
[ -f "$sysroot/share/doc/tavrik/host-contract.md" ] || fail "no share/doc/tavrik/host-contract.md in the sysroot"

bash "$repo/tests/kit/kit_hello_module.sh" "$sysroot" "$work/hello_module" "$expect" ||
  fail "the example module does not build, load or run from the unpacked packages"
bash "$repo/tests/kit/kit_cmake_package.sh" "$sysroot" "$work/cmake_project" "$expect" "$wav" ||
  fail "the CMake example does not build or run from the unpacked packages"
echo "kit_debian_package: $(echo "$debs" | xargs -n 1 basename | tr '\n' ' ')lintian clean, the kit runs from the unpacked root"
