#!/usr/bin/env bash
# Builds coffhex and runs one shipped example (two_eproms unless another name
# is given) in examples/out/NAME/, a copy of the shipped files, as the first
# line of its command file says; then lists the files the run wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-two_eproms}
cmd=examples/$name.cmd
if [ ! -r "$cmd" ]; then
  echo "example.sh: no $cmd; the examples are:" $(cd examples && ls -- *.cmd | sed 's/\.cmd$//') >&2
  exit 2
fi
args=$(sed -n '1s|.*run in examples/ as: *coffhex ||p' "$cmd")
scripts/build.sh >/dev/null
out=examples/out/$name
rm -rf "$out"
mkdir -p "$out"
cp examples/*.out examples/*.cmd "$out/"
cd "$out"
echo "\$ coffhex $args    (in $out)"
status=0
# shellcheck disable=SC2086 # the arguments are words, as in the comment
../../../build/coffhex $args || status=$?
echo "exit status $status; files written in $out:"
ls -- * | grep -v -e '\.cmd$' -e '\.out$' | sed 's/^/  /'
exit $status
