#!/usr/bin/env bash
# Times coffhex against srec_cat and against the cost of writing the same
# bytes with cat. Usage: bench/run.sh [repetitions]  (run from anywhere)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
"$root/scripts/build.sh" >/dev/null
sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
for tool in /usr/bin/time:time /usr/bin/bc:bc /usr/bin/python3:python3; do
  [ -x "${tool%%:*}" ] || $sudo_cmd apt-get install -y -qq "${tool##*:}" >/dev/null
done
coffhex="$root/build/coffhex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_input.py" $((8 * 1024 * 1024)) .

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

run_case() {
  local label=$1 srec_format=$2; shift 2
  local coffhex_args=("$@")
  rm -f big.?[0-9]* cat.out
  local t_coffhex t_srec t_cat mem
  t_coffhex=$(median "$coffhex" "${coffhex_args[@]}")
  mem=$(peak_kib "$coffhex" "${coffhex_args[@]}")
  local outputs=(big.?[0-9]*)
  t_cat=$(median sh -c "cat ${outputs[*]} > cat.out")
  if [[ $label == -image* ]]; then
    t_srec=$(median srec_cat big.bin -binary -fill 0xFF 0 0x2000000 -o srec.out "$srec_format")
  else
    t_srec=$(median srec_cat big.bin -binary -o srec.out "$srec_format")
  fi
  printf '%-15s coffhex %6.3fs  srec_cat %6.3fs  cat %6.3fs  coffhex/srec_cat %5.3f  coffhex/cat %5.2f  peak %s KiB\n' \
    "$label" "$t_coffhex" "$t_srec" "$t_cat" "$(echo "$t_coffhex / $t_srec" | bc -l)" \
    "$(echo "$t_coffhex / $t_cat" | bc -l)" "$mem"
}

echo "8M-word section, median of $reps runs"
run_case "-i" -intel -q -i big.out
run_case "-i -verify" -intel -q -verify -i big.out
run_case "-x" -Tektronix_Extended -q -x big.out
run_case "-x -verify" -Tektronix_Extended -q -verify -x big.out
run_case "-image" -intel -q -i -image -fill 0xFFFF big.out image.cmd
run_case "-image -verify" -intel -q -verify -i -image -fill 0xFFFF big.out image.cmd
