#!/usr/bin/env bash
# The folder include graph of src/ has no edge outside the known list, and
# the check really refuses one: a copy of src/ with one include added
# across folders must fail it, naming the edge and the file.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
check="$repo/scripts/check_layers.sh"

if ! "$check" "$repo/src"; then
  echo "layers_check: the sources have an include edge that is not known"
  exit 1
fi

copy=$(mktemp -d "${TMPDIR:-/tmp}/coffhex-layers-XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp -r "$repo/src" "$copy/src"
# formats never includes boot: a new edge.
printf '#include "boot/boot.h"\n' >>"$copy/src/formats/intel.cpp"
output=$("$check" "$copy/src" 2>&1)
status=$?
expected="check_layers.sh: new include edge formats -> boot (first in formats/intel.cpp)"
if [ $status -ne 1 ] || [ "$output" != "$expected" ]; then
  echo "layers_check: a new edge was not refused as expected (status $status):"
  printf '%s\n' "$output"
  exit 1
fi
echo "layers_check: known graph accepted, new edge refused"
