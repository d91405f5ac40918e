#!/usr/bin/env bash
# Checks that the link graph between the libraries of src/ has no cycle:
# configures the project into a scratch folder with `cmake --graphviz`,
# takes the edges between coffhex_* targets and sorts them topologically.
# A cycle fails the check and is printed.
#
#   scripts/check_graph.sh [SOURCE_DIR]    (default: this checkout)
set -euo pipefail
source_dir=${1:-$(cd "$(dirname "$0")/.." && pwd)}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/coffhex-graph-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source_dir" -B "$scratch/build" -G Ninja -DCOFFHEX_TESTS=OFF \
  --graphviz="$scratch/graph.dot" >/dev/null
# Edge lines read:  "node3" -> "node2"  // coffhex_boot -> coffhex_base
edges=$(sed -n 's|.*// \(coffhex_[a-z_]*\) -> \(coffhex_[a-z_]*\)$|\1 \2|p' "$scratch/graph.dot" |
        sort -u)
if ! tsort <<<"$edges" >/dev/null 2>"$scratch/loops"; then
  echo "check_graph.sh: the library graph has a cycle:" >&2
  grep -v 'input contains a loop' "$scratch/loops" | sed 's/^tsort: /  /' >&2
  exit 1
fi
echo "check_graph.sh: $(grep -c . <<<"$edges") edges between the libraries, no cycle"
