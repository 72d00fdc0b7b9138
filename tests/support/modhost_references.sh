# modhost_references.sh: sourced by the play tests of ring0 and linuxhost.
# make_references MODHOST TAVRIK_O WORK FILE.wav...: writes what `modhost wav
# -o` writes for each file into WORK/reference-N.wav, the paths in the array
# references; exits 1, with modhost's output, when one of them fails.
make_references() {
  local modhost=$1 tavrik=$2 work=$3 wav reference
  shift 3
  references=()
  for wav in "$@"; do
    reference=$work/reference-${#references[@]}.wav
    "$modhost" wav "$tavrik" "$wav" -o "$reference" >"$work/modhost.txt" 2>&1 ||
      { echo "play_capture: modhost wav failed on $wav"; cat "$work/modhost.txt"; exit 1; }
    references+=("$reference")
  done
}
