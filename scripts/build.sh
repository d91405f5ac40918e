#!/usr/bin/env bash
# Configures and builds coffhex into build/ (the program is build/coffhex).
# With --sanitize: an AddressSanitizer/UndefinedBehaviorSanitizer build in
# build-asan/ instead. COFFHEX_WERROR=ON in the environment makes every
# compiler warning an error (meant for CI).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ "${1:-}" = "--sanitize" ]; then
  # -O1 -g1: quick to build (large test tables take minutes at -O2 -g under
  # the sanitizers) and still gives stack traces with lines.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCOFFHEX_SANITIZE=ON -DCOFFHEX_WERROR="${COFFHEX_WERROR:-OFF}" >/dev/null
  cmake --build build-asan
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCOFFHEX_WERROR="${COFFHEX_WERROR:-OFF}" >/dev/null
  cmake --build build
fi
