#!/bin/bash
# check_corpus.sh CORPUS_DIR CASE_PACK: fails unless the seeds in
# CORPUS_DIR/open and CORPUS_DIR/stereo16 are exactly what
# "CASE_PACK corpus" writes.
set -u
corpus=$1
case_pack=$2
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
"$case_pack" corpus "$fresh" || exit 1
diff -r -q "$fresh/open" "$corpus/open" && diff -r -q "$fresh/stereo16" "$corpus/stereo16"
