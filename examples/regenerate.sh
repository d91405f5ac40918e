#!/usr/bin/env bash
# Rebuilds prog.out with our own COFF writer and the expected outputs of
# every example command file, after a deliberate change of the program.
# The test suite checks that the committed outputs match the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
build/tests/support/make_example examples/prog.out
for cmd in examples/*.cmd; do
  name=$(basename "$cmd" .cmd)
  out=examples/expected/$name
  rm -rf "$out"
  mkdir -p "$out"
  cp examples/prog.out "$cmd" "$out/"
  (cd "$out" && ../../../build/coffhex prog.out "$name.cmd" >stdout 2>stderr || true)
  rm "$out/prog.out" "$out/$name.cmd"
done
