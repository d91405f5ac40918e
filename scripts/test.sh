#!/usr/bin/env bash
# Builds coffhex and runs the whole test suite.
# With --sanitize: the same suite in the sanitizer build (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"
dir=build
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  # The unit tests reset the program's global records between cases without
  # freeing them; every run of the program itself must end leak-free.
  export ASAN_OPTIONS=detect_leaks=1
  export COFFHEX_CHILD_ASAN_OPTIONS=detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1
fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
