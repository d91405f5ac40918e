#!/usr/bin/env bash
# Runs two coffhex binaries over the same inputs and options and compares
# everything they produce: every output file, stdout, stderr and the exit
# status. For changes that must not change behaviour.
# Usage: scripts/compare_binaries.sh OLD NEW
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copies, so that a rebuild during the comparison cannot mix binaries.
cp "$1" "$work/old.bin"; cp "$2" "$work/new.bin"
old=$work/old.bin new=$work/new.bin
mkdir "$work/in"
python3 "$root/scripts/compare_inputs.py" "$work/in"
cp "$root/examples/prog.out" "$work/in/prog.out"
for seed in "$root"/tests/fuzz/corpus/coff/*; do cp "$seed" "$work/in/seed_$(basename "$seed").out"; done

formats=(-a -i -m -m1 -m2 -m3 -t -x --b --w --d)
# Each set: options, then the command file (or none).
option_sets=(
  "|" "-byte|" "-memwidth 8|" "-romwidth 16|" "-memwidth 32 -romwidth 8|" "-order MS|"
  "-datawidth 8|" "-olength 4|" "-olength 1 -romwidth 16|" "|ranges.cmd" "-byte|ranges.cmd"
  "-memwidth 32|wide.cmd" "-memwidth 32 -byte|wide.cmd" "-memwidth 8|bytes.cmd"
  "-memwidth 8 -byte -order MS|bytes.cmd" "-memwidth 8 -image|bytes.cmd" "-image -fill 0xA55A|image.cmd"
  "-image -zero|image.cmd" "-image -byte -order MS|image.cmd" "|boot.cmd" "-byte|boot.cmd"
  "-image|boot.cmd" "-map m.map|ranges.cmd"
)
runs=0 differ=0 files=0 bytes=0
for input in "$work"/in/*.out; do
  for format in "${formats[@]}"; do
    for set in "${option_sets[@]}"; do
      opts=${set%%|*}; cmd=${set##*|}
      args=(-q $format $opts "$input"); [ -n "$cmd" ] && args+=("$work/in/$cmd")
      for side in old new; do
        dir="$work/$side"; rm -rf "$dir"; mkdir "$dir"
        bin=$old; [ $side = new ] && bin=$new
        # Inputs are copied in so that generated output names land here.
        cp "$input" "$dir/"
        (cd "$dir" && "$bin" "${args[@]/$input/$(basename "$input")}" >stdout 2>stderr; echo $? >status)
        rm "$dir/$(basename "$input")"
      done
      runs=$((runs + 1))
      if ! diff -r "$work/old" "$work/new" >/dev/null; then
        differ=$((differ + 1))
        echo "DIFFERENT: ${args[*]}" | sed "s|$work/in/||g"
      fi
      files=$((files + $(ls "$work/new" | wc -l)))
      bytes=$((bytes + $(cat "$work"/new/* | wc -c)))
    done
  done
done
echo "runs $runs, differing $differ, files compared $files, bytes compared $bytes"
[ "$differ" -eq 0 ]
