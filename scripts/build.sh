#!/usr/bin/env bash
# Configures and builds coffhex into build/ (the program is build/coffhex).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
