#!/usr/bin/env bash
# Times coffhex on inputs whose lists grow tenfold: ROMS ranges, SECTIONS
# entries, COFF sections (no map; apart, overlapping one another, or
# boot-loaded and plain in turn), -o names and FILES names, each at a small
# and a large count (bench/make_scaling_input.py, fixed seed). Prints one
# table of medians with the ratio of the two times next to the ratio of the
# two counts: linear work keeps them close.
# Usage: bench/scaling.sh [repetitions] [coffhex]  (run from anywhere)
# The inputs and outputs live in a memory-backed folder when there is one,
# so that a busy disk does not stand in for the program's own work.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
coffhex=${2:-}
if [ -z "$coffhex" ]; then
  "$root/scripts/build.sh" >/dev/null
  coffhex="$root/build/coffhex"
fi
coffhex=$(realpath "$coffhex")
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/coffhex-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { date +%s.%N; }

# Median wall-clock seconds of $reps runs of coffhex in folder $1 with the
# arguments that follow; the output files of each run are removed first.
median() {
  local folder=$1; shift
  local times=()
  for _ in $(seq "$reps"); do
    find "$folder" -maxdepth 1 -type f ! -name 'prog.out' ! -name 'prog.cmd' -delete
    local start end
    start=$(seconds)
    (cd "$folder" && "$coffhex" "$@" >/dev/null 2>&1) || true
    end=$(seconds)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# One row: kind, label, small count, large count.
row() {
  local kind=$1 label=$2 small=$3 large=$4
  local t=()
  for n in "$small" "$large"; do
    local folder="$work/$kind-$n"
    mkdir -p "$folder"
    python3 "$root/bench/make_scaling_input.py" "$kind" "$n" "$folder" 15
    local args=(prog.out)
    [ -f "$folder/prog.cmd" ] && args=(prog.cmd prog.out)
    t+=("$(median "$folder" "${args[@]}")")
  done
  printf '| %-33s | %6d | %7.3f s | %6d | %7.3f s | %5.1fx | %5.1fx |\n' "$label" "$small" \
    "${t[0]}" "$large" "${t[1]}" "$(echo "$large / $small" | bc -l)" \
    "$(echo "${t[1]} / ${t[0]}" | bc -l)"
}

echo "Scaling, median of $reps runs (wall clock)"
echo "| input                             |      n |      time |      N |      time |  N / n |   time |"
echo "|-----------------------------------|--------|-----------|--------|-----------|--------|--------|"
row roms "ROMS with N ranges" 10000 100000
row sections "SECTIONS with N entries" 10000 100000
row coff "COFF file with N sections, no map" 10000 65535
row overlaps "N overlapping sections" 10000 65535
row bootmix "N boot-loaded and plain in turn" 10000 65535
row onames "N -o names" 10000 100000
row files "N names in one FILES list" 10000 100000
