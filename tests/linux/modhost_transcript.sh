#!/bin/bash
# modhost_transcript.sh CASE_TRANSCRIPT TAVRIK_O PACK WAV...: modhost's
# transcript of the pack followed by that of the WAV files, the order in
# which linuxhost runs them when given the same files.
set -u
tool=$1 module=$2 pack=$3
shift 3
"$tool" "$module" "$pack" && "$tool" "$module" --wav "$@"
