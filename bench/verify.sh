#!/usr/bin/env bash
# The cost of read-back verification: a 16M-word section converted with and
# without -verify (medians of wall-clock time, and peak memory), and the
# peak memory of -verify -image on a 16M-word range.
# Usage: bench/verify.sh [repetitions] [format option...]  (default 5, -i -x)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
[ $# -gt 0 ] && shift
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(-i -x)
"$root/scripts/build.sh" >/dev/null
coffhex="$root/build/coffhex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_input.py" $((16 * 1024 * 1024)) .

# median of the wall-clock seconds of a command run $reps times
median() {
  local times=()
  for _ in $(seq "$reps"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}'; }

# A run that does not verify makes the figures meaningless.
check_verified() {
  local last
  last=$("$@" | tail -n 1)
  case $last in
    "verified "*) echo "  $last" ;;
    *) echo "no verified line from: $*" >&2; exit 1 ;;
  esac
}

echo "16M-word section, median of $reps runs"
for format in "${formats[@]}"; do
  check_verified "$coffhex" -verify "$format" big.out
  plain=$(median "$coffhex" -q "$format" big.out)
  verified=$(median "$coffhex" -q -verify "$format" big.out)
  printf '%-4s plain %6.3fs  -verify %6.3fs  -verify/plain %5.2f  peak %s KiB / %s KiB\n' \
    "$format" "$plain" "$verified" "$(echo "$verified / $plain" | bc -l)" \
    "$(peak_kib "$coffhex" -q "$format" big.out)" "$(peak_kib "$coffhex" -q -verify "$format" big.out)"
done

echo "-image on a 16M-word range (image.cmd), -i"
check_verified "$coffhex" -verify -i -image big.out image.cmd
plain=$(median "$coffhex" -q -i -image big.out image.cmd)
verified=$(median "$coffhex" -q -verify -i -image big.out image.cmd)
printf '-image plain %6.3fs  -verify %6.3fs  -verify/plain %5.2f  peak %s KiB / %s KiB\n' \
  "$plain" "$verified" "$(echo "$verified / $plain" | bc -l)" \
  "$(peak_kib "$coffhex" -q -i -image big.out image.cmd)" \
  "$(peak_kib "$coffhex" -q -verify -i -image big.out image.cmd)"
