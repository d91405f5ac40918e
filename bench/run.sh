#!/usr/bin/env bash
# Times coffhex in every format against the cost of just writing its output
# (cat of the very files it wrote) and against srec_cat and objcopy doing
# the same job from the raw binary, on fixed generated inputs. Each
# repetition runs every tool once in turn, so machine noise hits all of
# them alike; the table shows medians. Peak memory is the maximum resident
# size of one coffhex run.
# Usage: bench/run.sh [repetitions] [words]   (defaults 5 and 16M)
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
words=${2:-$((16 * 1024 * 1024))}
# The build installs what the bench needs too (objcopy, srec_cat, time, bc).
"$root/scripts/build.sh" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/build/coffhex" "$work/coffhex"
coffhex="$work/coffhex"
cd "$work"
python3 "$root/bench/make_input.py" "$words" .

# Wall-clock seconds of one run of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }

# label | coffhex arguments | srec_cat input and output arguments | objcopy target
cases=(
  "-i|-q -i big.out|big.bin -binary -o s.out -intel|ihex"
  "-m3|-q -m3 big.out|big.bin -binary -o s.out -motorola|srec"
  "-x|-q -x big.out|big.bin -binary -o s.out -tektronix_extended|"
  "-a|-q -a big.out|big.bin -binary -o s.out -ascii_hex|"
  "-t|-q -t big.out||"
  "--d|-q --d big.out||"
  "--b|-q --b big.out||"
  "--w|-q --w big.out||"
  "-image -i|-q -i -image -fill 0xFFFF half.out image.cmd|image.bin -binary -o s.out -intel|ihex"
)

printf '%s words (%s MiB of data), median of %s runs, seconds\n' "$words" $((words * 2 / 1048576)) "$reps"
printf '%-10s %8s %8s %8s %8s %11s %11s %10s %9s\n' format coffhex cat srec_cat objcopy \
  coffhex/cat srec/coffhex objc/coffhex "peak KiB"
for entry in "${cases[@]}"; do
  IFS='|' read -r label coffhex_args srec_args objcopy_target <<<"$entry"
  rm -f big.?[0-9]* half.?[0-9]* cat.out s.out o.out
  "$coffhex" $coffhex_args >/dev/null 2>&1 || true
  outputs=(big.?[0-9]* half.?[0-9]*)
  input=big.bin; [[ $label == -image* ]] && input=image.bin
  t_coffhex=() t_cat=() t_srec=() t_objcopy=()
  for _ in $(seq "$reps"); do
    t_coffhex+=("$(seconds "$coffhex" $coffhex_args)")
    t_cat+=("$(seconds sh -c "cat ${outputs[*]} > cat.out")")
    [ -n "$srec_args" ] && t_srec+=("$(seconds srec_cat $srec_args)")
    [ -n "$objcopy_target" ] && t_objcopy+=("$(seconds objcopy -I binary -O "$objcopy_target" "$input" o.out)")
  done
  m_coffhex=$(median "${t_coffhex[@]}") m_cat=$(median "${t_cat[@]}")
  m_srec=- m_objcopy=- r_srec=- r_objcopy=-
  if [ ${#t_srec[@]} -gt 0 ]; then m_srec=$(median "${t_srec[@]}"); r_srec=$(ratio "$m_srec" "$m_coffhex"); fi
  if [ ${#t_objcopy[@]} -gt 0 ]; then
    m_objcopy=$(median "${t_objcopy[@]}"); r_objcopy=$(ratio "$m_objcopy" "$m_coffhex")
  fi
  fmt() { [ "$1" = - ] && echo - || printf '%.3f' "$1"; }
  printf '%-10s %8s %8s %8s %8s %11s %11s %10s %9s\n' "$label" "$(fmt "$m_coffhex")" \
    "$(fmt "$m_cat")" "$(fmt "$m_srec")" "$(fmt "$m_objcopy")" "$(ratio "$m_coffhex" "$m_cat")" \
    "$r_srec" "$r_objcopy" "$(peak_kib "$coffhex" $coffhex_args)"
done

if [ -x "$root/bench/scaling.sh" ]; then
  echo
  "$root/bench/scaling.sh"
fi
