#!/usr/bin/env bash
# Builds coffhex and runs the whole test suite.
# With --sanitize: the same suite in the sanitizer build (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"
dir=build
[ "${1:-}" = "--sanitize" ] && dir=build-asan
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
