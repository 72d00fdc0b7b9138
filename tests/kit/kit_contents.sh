#!/bin/bash
# kit_contents.sh SYSROOT PAGE: every sysroot path the kit page names in
# backquotes (bin/..., include/..., lib/..., share/...) exists in SYSROOT,
# and TAVRIK_VERSION of the installed tavrik.h is the version of
# share/tavrik/module-flags, of tavrik.pc (through pkg-config), of the CMake
# package's version file and of the page's "Version N.N.N".
set -u
root=$1 page=$2
ok=1
paths=$(grep -o '`\(bin\|include\|lib\|share\)/[^` ]*`' "$page" | tr -d '`' | sort -u)
[ -n "$paths" ] || { echo "kit_contents: the kit page names no sysroot path"; exit 1; }
for p in $paths; do
  [ -e "$root/$p" ] || { echo "kit_contents: the kit page names $p, not installed"; ok=0; }
done
version=$(sed -n 's/^#define TAVRIK_VERSION "\(.*\)"$/\1/p' "$root/include/tavrik.h")
[ -n "$version" ] || { echo "kit_contents: no TAVRIK_VERSION in the installed tavrik.h"; exit 1; }
flags=$(sed -n 's/^TAVRIK_VERSION := //p' "$root/share/tavrik/module-flags")
pc=$(PKG_CONFIG_PATH=$root/lib/pkgconfig pkg-config --modversion tavrik)
cmake_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$root/lib/cmake/tavrik/tavrikConfigVersion.cmake")
page_version=$(grep -o 'Version [0-9][0-9.]*[0-9]' "$page" | head -n 1 | cut -d' ' -f2)
for v in "module-flags:$flags" "tavrik.pc:$pc" "tavrikConfigVersion.cmake:$cmake_version" "page:$page_version"; do
  [ "${v#*:}" = "$version" ] || { echo "kit_contents: ${v%%:*} says '${v#*:}', tavrik.h $version"; ok=0; }
done
[ $ok -eq 1 ]
