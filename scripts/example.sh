#!/usr/bin/env bash
# Builds coffhex and converts the shipped example into examples/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p examples/out
cd examples/out
../../build/coffhex ../prog.out ../two_eproms.cmd
ls -l
