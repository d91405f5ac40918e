#!/usr/bin/env bash
# The cost of read-back verification next to the plain run, at 16M words:
# the run itself, then the recording of its lanes and the read-back of its
# files (bench/verify_cost). Usage: bench/verify.sh [format option] [format index]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
option=${1:--i}
index=${2:-1}
"$root/scripts/build.sh" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_input.py" $((16 * 1024 * 1024)) .
for rep in 1 2 3 4 5; do
  start=$(date +%s.%N)
  "$root/build/coffhex" -q "$option" big.out >/dev/null
  end=$(date +%s.%N)
  files=(big.?0[0-9])
  echo "run $(echo "$end - $start" | bc -l) s; $("$root/build/tests/verify_cost" big.bin "$index" "${files[@]}")"
done
