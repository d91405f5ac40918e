# Shared by bench/run.sh, bench/verify.sh and bench/compare.sh, which time the
# build's coffhex on the inputs of bench/make_input.py. Sourced once root is set.

# Builds, copies the program into a fresh folder (removed at the end) so that
# a rebuild during the run cannot change it, goes there and writes the
# inputs of the given number of words. Sets work and coffhex. The folder is
# in $TMPDIR when that is set, else memory-backed when there is such a
# place: on a disk, a run that replaces its output file of the run before
# waits for that file's writeback, which is the disk's work, not the
# program's (TMPDIR=/tmp measures on the disk all the same).
bench_setup() {
  # The build installs what the bench needs too (objcopy, srec_cat, time, bc).
  "$root/scripts/build.sh" >/dev/null
  local base=/tmp
  if [ -n "${TMPDIR:-}" ]; then
    base=$TMPDIR
  elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
    base=/dev/shm
  fi
  work=$(mktemp -d "$base/coffhex-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cp "$root/build/coffhex" "$work/coffhex"
  coffhex="$work/coffhex"
  cd "$work"
  python3 "$root/bench/make_input.py" "$1" .
}

# The arguments of a bench run as "[repetitions] [format option...]"
# (default 5 repetitions of -i and -x): sets reps and formats.
bench_arguments() {
  reps=${1:-5}
  if [ $# -gt 0 ]; then shift; fi
  formats=("$@")
  if [ ${#formats[@]} -eq 0 ]; then formats=(-i -x); fi
}

# Wall-clock and CPU seconds of one run of a command.
seconds() { python3 "$root/bench/timed.py" "$@"; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
walls() { printf '%s\n' "$@" | awk '{print $1}'; }
cpus() { printf '%s\n' "$@" | awk '{print $2}'; }
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
