#!/usr/bin/env bash
# Rebuilds prog.out with our own COFF writer and the expected outputs of
# every example command file, after a deliberate change of the program.
# Each command file says on its first line how it is run in examples/; the
# run happens in a copy of the shipped files. The test suite checks that the
# committed outputs match the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
build/tests/support/make_example examples/prog.out examples/word.out
mapfile -t shipped < <(cd examples && ls -- *.out *.cmd)
for cmd in examples/*.cmd; do
  name=$(basename "$cmd" .cmd)
  args=$(sed -n '1s|.*run in examples/ as: *coffhex ||p' "$cmd")
  if [ -z "$args" ]; then
    echo "$cmd: the first line does not say how to run it (run in examples/ as:  coffhex ...)" >&2
    exit 1
  fi
  out=examples/expected/$name
  rm -rf "$out"
  mkdir -p "$out"
  for file in "${shipped[@]}"; do cp "examples/$file" "$out/"; done
  # shellcheck disable=SC2086 # the arguments are words, as in the comment
  (cd "$out" && ../../../build/coffhex $args >stdout 2>stderr || true)
  for file in "${shipped[@]}"; do rm "$out/$file"; done
done
