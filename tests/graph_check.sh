#!/usr/bin/env bash
# The link graph between the folder libraries of src/ has no cycle, and the
# check really refuses one: a copy of the project whose base library links
# the driver (which links base) must fail it.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
check="$repo/scripts/check_graph.sh"

if ! "$check" "$repo"; then
  echo "graph_check: the library graph has a cycle"
  exit 1
fi

copy=$(mktemp -d "${TMPDIR:-/tmp}/coffhex-graph-check-XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp -r "$repo/CMakeLists.txt" "$repo/src" "$copy/"
[ -d "$repo/cmake" ] && cp -r "$repo/cmake" "$copy/"
printf 'target_link_libraries(coffhex_base PUBLIC coffhex_driver)\n' >>"$copy/src/base/CMakeLists.txt"
output=$("$check" "$copy" 2>&1)
status=$?
if [ $status -ne 1 ] || ! grep -q "the library graph has a cycle" <<<"$output"; then
  echo "graph_check: a cycle was not refused as expected (status $status):"
  printf '%s\n' "$output"
  exit 1
fi
echo "graph_check: the graph has no cycle, a cycle is refused"
