#!/bin/bash
# kit_install.sh BUILD SYSROOT WORK: a fresh `make install` of BUILD into
# SYSROOT (what `make install PREFIX=SYSROOT` runs), and an empty WORK.
set -eu
rm -rf "$2" "$3"
mkdir -p "$3"
cmake --install "$1" --prefix "$2" >/dev/null
