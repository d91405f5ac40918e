#!/usr/bin/env bash
# Byte-identity check between two builds of coffhex.
#
#   scripts/compare_builds.sh [options] OLD_BINARY NEW_BINARY
#
# Runs both programs over the examples, every run of the binary and every
# COFF image the test suite builds (captured by running this checkout's
# suite with COFFHEX_CAPTURE_DIR set), the fuzz corpora, large inputs
# (several sections, gaps, 64K page crossings, both pages and byte orders)
# in every format with many option sets and command files, generated runs
# (a COFF file, command files and options drawn to fit one another), and
# thousands of runs with random options and command files.  Each run happens in a fresh
# folder per program; every file left in it (outputs, map, inputs), standard
# output, standard error and the exit status are compared.  Prints the
# number of runs and of runs with differences, and the first differences.
# Exit status: 0 when there is no difference, 1 otherwise, 2 on bad use.
#
# Options:
#   --runs N      total number of runs, at least the fixed ones [10000]
#   --seed S      seed of the random and the generated runs [1]
#   --generated N generated runs among the total [1000]
#   --jobs N      runs in parallel [half the cores, at most 8]
#   --show N      differences shown in full [5]
#   --inputs DIR  reuse a capture of the suite's inputs made before (the
#                 folder is filled by the first call that names it)
#   --keep        keep the run folders of runs that differ (their path is
#                 printed)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

runs=10000 seed=1 show=5 inputs="" keep="" generated=1000
jobs=$(( $(nproc) / 2 )); (( jobs > 8 )) && jobs=8; (( jobs < 1 )) && jobs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --generated) generated=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --show) show=$2; shift 2 ;;
    --inputs) inputs=$2; shift 2 ;;
    --keep) keep=--keep; shift ;;
    -*) echo "compare_builds.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
old=$(realpath "$1") new=$(realpath "$2")
for binary in "$old" "$new"; do
  [ -x "$binary" ] || { echo "compare_builds.sh: $binary is not an executable" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/coffhex-compare-XXXXXX")
if [ -z "$keep" ]; then trap 'rm -rf "$work"' EXIT; fi
started=$SECONDS

# The suite's inputs: every test run of the binary and every COFF image the
# loader tests read, written out by the test support while the suite runs.
if [ -z "$inputs" ]; then inputs=$work/capture; fi
if [ ! -d "$inputs/runs" ]; then
  echo "capturing the test suite's inputs (build/ of $repo) ..."
  "$repo/scripts/build.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 2; }
  mkdir -p "$inputs"
  # The suite's verdict does not matter here; only its inputs do.
  COFFHEX_CAPTURE_DIR=$(realpath "$inputs") \
    ctest --test-dir "$repo/build" -j "$jobs" >"$work/capture.log" 2>&1 || true
fi

python3 "$repo/scripts/compare_builds.py" plan "$work" --repo "$repo" --capture "$inputs" \
  --cases "$runs" --seed "$seed" --generated "$generated"
find "$work/cases" -name '*.json' -printf '%f\n' | sed 's/\.json$//' | sort |
  xargs -P "$jobs" -n 40 python3 "$repo/scripts/compare_builds.py" run $keep "$work" "$old" "$new"

echo "old: $old"
echo "new: $new"
status=0
python3 "$repo/scripts/compare_builds.py" report "$work" --show "$show" || status=$?
echo "time: $((SECONDS - started)) s with $jobs parallel jobs"
if [ -n "$keep" ]; then echo "run folders kept in $work/runs"; fi
exit $status
