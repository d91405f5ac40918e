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
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
bench_setup "$words"
peaks=()

# label | coffhex arguments | srec_cat input and output arguments | objcopy target
cases=(
  "-i|-q -i big.out|big.bin -binary -o s.out -intel|ihex"
  "-i -verify|-q -verify -i big.out|big.bin -binary -o s.out -intel|ihex"
  "-m3|-q -m3 big.out|big.bin -binary -o s.out -motorola|srec"
  "-x|-q -x big.out|big.bin -binary -o s.out -tektronix_extended|"
  "-a|-q -a big.out|big.bin -binary -o s.out -ascii_hex|"
  "-t|-q -t big.out||"
  "--d|-q --d big.out||"
  "--b|-q --b big.out||"
  "--w|-q --w big.out||"
  "-image -i|-q -i -image -fill 0xFFFF half.out image.cmd|image.bin -binary -o s.out -intel|ihex"
  "-image -i -verify|-q -verify -i -image -fill 0xFFFF half.out image.cmd|image.bin -binary -o s.out -intel|ihex"
  "-bin|-q -bin big.out|big.bin -binary -o s.out -binary|binary"
  "-image -bin|-q -bin -image -fill 0xFFFF half.out image.cmd|image.bin -binary -o s.out -binary|binary"
)

printf '%s words (%s MiB of data), median of %s runs, wall-clock seconds (CPU seconds)\n' \
  "$words" $((words * 2 / 1048576)) "$reps"
printf '%-18s %15s %15s %8s %8s %11s %9s %9s %9s\n' format coffhex cat srec_cat objcopy coffhex/cat \
  "(CPU)" srec/cof objc/cof
fmt() { [ "$1" = - ] && echo - || printf '%.3f' "$1"; }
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
  w_coffhex=$(median $(walls "${t_coffhex[@]}")) c_coffhex=$(median $(cpus "${t_coffhex[@]}"))
  w_cat=$(median $(walls "${t_cat[@]}")) c_cat=$(median $(cpus "${t_cat[@]}"))
  w_srec=- w_objcopy=- r_srec=- r_objcopy=-
  if [ ${#t_srec[@]} -gt 0 ]; then
    w_srec=$(median $(walls "${t_srec[@]}")); r_srec=$(ratio "$w_srec" "$w_coffhex")
  fi
  if [ ${#t_objcopy[@]} -gt 0 ]; then
    w_objcopy=$(median $(walls "${t_objcopy[@]}")); r_objcopy=$(ratio "$w_objcopy" "$w_coffhex")
  fi
  printf '%-18s %15s %15s %8s %8s %11s %9s %9s %9s\n' "$label" \
    "$(fmt "$w_coffhex") ($(fmt "$c_coffhex"))" "$(fmt "$w_cat") ($(fmt "$c_cat"))" \
    "$(fmt "$w_srec")" "$(fmt "$w_objcopy")" "$(ratio "$w_coffhex" "$w_cat")" \
    "($(ratio "$c_coffhex" "$c_cat"))" "$r_srec" "$r_objcopy"
  peaks+=("$label $(peak_kib "$coffhex" $coffhex_args)")
done
echo
echo "peak memory of one coffhex run, KiB: ${peaks[*]/%/;}"

if [ -x "$root/bench/scaling.sh" ]; then
  echo
  "$root/bench/scaling.sh" "$reps" "$coffhex"
fi
