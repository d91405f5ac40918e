#!/usr/bin/env bash
# The cost of -compare: a 16M-word -image range (half of it fill, two 8-bit
# lanes) written, then compared with the files just written, in each format
# given. Each repetition runs the writing and the comparing run in turn, so
# that machine noise hits both alike; the table shows medians of the
# wall-clock and, in brackets, the CPU seconds, and the peak memory
# (maximum resident size) of one comparing run on the 16M-word range and
# of one on a 16-word range, and the growth between them.
# Usage: bench/compare.sh [repetitions] [format option...]  (default 5, -i -x)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
bench_arguments "$@"
bench_setup $((16 * 1024 * 1024))
# The same file, in a 16-word range: the memory a comparison needs at all.
echo "ROMS { SMALL: origin = 0x400000, length = 0x10 }" >small.cmd

# A comparing run that does not match would make its figures meaningless.
check_compared() {
  local last
  last=$("$@" | tail -n 1)
  case $last in
    "compared "*) ;;
    *) echo "no compared line from: $*" >&2; exit 1 ;;
  esac
}

printf 'median of %s runs, wall-clock seconds (CPU seconds); peak memory in KiB\n' "$reps"
printf '%-10s %15s %15s %8s %10s %10s %8s\n' case write -compare ratio peak "(16 words)" growth
for format in "${formats[@]}"; do
  told=("$format" -image -fill 0xFFFF half.out image.cmd)
  write=(-q "${told[@]}")
  small=(-q "$format" -image -fill 0xFFFF half.out small.cmd)
  "$coffhex" "${small[@]}" 2>/dev/null
  "$coffhex" "${write[@]}"
  check_compared "$coffhex" -compare "${told[@]}"
  written=() compared=()
  for _ in $(seq "$reps"); do
    written+=("$(seconds "$coffhex" "${write[@]}")")
    compared+=("$(seconds "$coffhex" -compare "${write[@]}")")
  done
  w_write=$(median $(walls "${written[@]}")) c_write=$(median $(cpus "${written[@]}"))
  w_compare=$(median $(walls "${compared[@]}")) c_compare=$(median $(cpus "${compared[@]}"))
  peak=$(peak_kib "$coffhex" -compare "${write[@]}")
  peak_small=$(peak_kib "$coffhex" -compare "${small[@]}" 2>/dev/null)
  printf '%-10s %15s %15s %8s %10s %10s %8s\n' "-image $format" \
    "$(printf '%.3f (%.3f)' "$w_write" "$c_write")" \
    "$(printf '%.3f (%.3f)' "$w_compare" "$c_compare")" "$(ratio "$w_compare" "$w_write")" \
    "$peak" "$peak_small" "$((peak - peak_small))"
done
