#!/usr/bin/env bash
# Random configurations, each converted by the program and compared with
# the image oracle (tests/support/oracle.h) byte for byte, file for file.
#
#   scripts/check_images.sh [--binary PATH] [COUNT] [SEED]
#
# COUNT configurations (200 by default) drawn from SEED (1 by default); the
# same count and seed give the same configurations. --binary checks another
# build of the program (default build/coffhex). Prints one line per
# differing case, how often each feature occurred and last
# "N configurations, F files, D differences"; keeps each differing case's
# folder under check_images.out/N/; the exit status is 1 when D > 0.
set -euo pipefail
binary=""
if [ "${1:-}" = "--binary" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--binary PATH] [COUNT] [SEED]" >&2; exit 2; }
  binary=$(realpath "$2")
  shift 2
fi
count=${1:-200}
seed=${2:-1}
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
exec build/coffhex_oracle --binary "${binary:-build/coffhex}" --keep check_images.out "$count" "$seed"
