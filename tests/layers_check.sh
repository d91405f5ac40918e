#!/usr/bin/env bash
# The folder include graph of src/ has no edge the CMake files do not link, and
# the check really refuses one: a copy of src/ with one include added
# across folders must fail it, naming the edge and the file, and so must a
# copy whose CMake files drop a link that the includes use (the graph is
# read from there).
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
check="$repo/scripts/check_layers.sh"

if ! "$check" "$repo/src"; then
  echo "layers_check: the sources have an include edge that is not linked"
  exit 1
fi

copy=$(mktemp -d "${TMPDIR:-/tmp}/coffhex-layers-XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp -r "$repo/src" "$copy/src"
# formats never includes boot: a new edge.
printf '#include "boot/boot.h"\n' >>"$copy/src/formats/intel.cpp"
output=$("$check" "$copy/src" 2>&1)
status=$?
expected="check_layers.sh: include edge formats -> boot (first in formats/intel.cpp) is not linked in formats/CMakeLists.txt"
if [ $status -ne 1 ] || [ "$output" != "$expected" ]; then
  echo "layers_check: a new edge was not refused as expected (status $status):"
  printf '%s\n' "$output"
  exit 1
fi
rm -rf "$copy/src"
cp -r "$repo/src" "$copy/src"
sed -i 's/ coffhex_verify)$/)/' "$copy/src/engine/CMakeLists.txt"
output=$("$check" "$copy/src" 2>&1)
status=$?
if [ $status -ne 1 ] || ! grep -q "^check_layers.sh: include edge engine -> verify (first in engine/.*) is not linked in engine/CMakeLists.txt$" <<<"$output"; then
  echo "layers_check: an include whose link was dropped was not refused (status $status):"
  printf '%s\n' "$output"
  exit 1
fi
echo "layers_check: linked includes accepted, an unlinked one and a dropped link refused"
