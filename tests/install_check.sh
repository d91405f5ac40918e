#!/usr/bin/env bash
# cmake --install puts the program and its manual page in place.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/coffhex share/man/man1/coffhex.1; do
  [ -f "$prefix/$file" ] || { echo "install_check: $file not installed"; exit 1; }
done
[ -x "$prefix/bin/coffhex" ] || { echo "install_check: bin/coffhex not executable"; exit 1; }
"$prefix/bin/coffhex" -h >/dev/null
echo "install_check: program and manual page installed"
