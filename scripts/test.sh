#!/usr/bin/env bash
# Builds coffhex and runs the whole test suite.
# With --sanitize: the same suite in the sanitizer build (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"
dir=build
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  # Leak checks everywhere: the unit tests start fresh conversions, whole
  # runs in-process and as processes must end leak-free alike.
  export ASAN_OPTIONS=detect_leaks=1
  export COFFHEX_CHILD_ASAN_OPTIONS=detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1
fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
