#!/usr/bin/env bash
# Times the map of a file with 65,535 one-word sections: the median CPU
# time (user + system, steadier than wall-clock time on a busy machine) of
# a run with -map against the same run without it; the difference is what
# the map costs. Usage: bench/map_sections.sh [repetitions] [sections]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
count=${2:-65535}
"$root/scripts/build.sh" >/dev/null
coffhex="$root/build/coffhex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_sections.py" "$count" .

# median of the CPU seconds (user + system) of a command run $reps times
median() {
  local times=()
  for _ in $(seq "$reps"); do
    /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
    times+=("$(awk '{print $1 + $2}' "$work/cpu")")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

with_map=$(median "$coffhex" -q -i many.out -map many.map)
without=$(median "$coffhex" -q -i many.out)
"$coffhex" -q -i many.out -map many.map >/dev/null 2>&1
lines=$(grep -c 'Data Width' many.map)
printf '%d one-word sections, median CPU time of %d runs: with -map %.3fs, without %.3fs, map %.3fs (%d section lines)\n' \
  "$count" "$reps" "$with_map" "$without" "$(echo "$with_map - $without" | bc -l)" "$lines"
