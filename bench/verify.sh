#!/usr/bin/env bash
# The cost of read-back verification: each case converted with and without
# -verify, a 16M-word section in every format given and -image on a
# 16M-word range that is half fill. Each repetition runs the plain and the
# verified run in turn, so that machine noise hits both alike; the table
# shows medians of the wall-clock and, in brackets, the CPU seconds, and
# the peak memory (maximum resident size) of one run of each.
# Usage: bench/verify.sh [repetitions] [format option...]  (default 5, -i -x)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
bench_arguments "$@"
bench_setup $((16 * 1024 * 1024))

# A run that does not verify would make its figures meaningless.
check_verified() {
  local last
  last=$("$@" | tail -n 1)
  case $last in
    "verified "*) ;;
    *) echo "no verified line from: $*" >&2; exit 1 ;;
  esac
}

cases=()
for format in "${formats[@]}"; do cases+=("$format|-q $format big.out"); done
cases+=("-image -i|-q -i -image -fill 0xFFFF half.out image.cmd")

printf 'median of %s runs, wall-clock seconds (CPU seconds); peak memory in KiB\n' "$reps"
printf '%-10s %15s %15s %8s %8s %8s\n' case plain -verify ratio peak "(-verify)"
for entry in "${cases[@]}"; do
  IFS='|' read -r label args <<<"$entry"
  # shellcheck disable=SC2086  # the arguments are words on purpose
  check_verified "$coffhex" ${args/-q /} -verify
  plain=() verified=()
  for _ in $(seq "$reps"); do
    plain+=("$(seconds "$coffhex" $args)")
    verified+=("$(seconds "$coffhex" -verify $args)")
  done
  w_plain=$(median $(walls "${plain[@]}")) c_plain=$(median $(cpus "${plain[@]}"))
  w_verified=$(median $(walls "${verified[@]}")) c_verified=$(median $(cpus "${verified[@]}"))
  printf '%-10s %15s %15s %8s %8s %8s\n' "$label" \
    "$(printf '%.3f (%.3f)' "$w_plain" "$c_plain")" \
    "$(printf '%.3f (%.3f)' "$w_verified" "$c_verified")" "$(ratio "$w_verified" "$w_plain")" \
    "$(peak_kib "$coffhex" $args)" "$(peak_kib "$coffhex" -verify $args)"
done
