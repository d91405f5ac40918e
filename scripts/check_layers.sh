#!/usr/bin/env bash
# Checks the include graph between the folders of src/ against the folder
# graph, which is written once: in the target_link_libraries() call of each
# folder's CMakeLists.txt (coffhex_<folder> names the folder libraries it
# uses). An '#include "folder/..."' from one folder into another that its
# CMakeLists.txt does not link fails the check: CMake's link graph alone
# does not stop a header include, so this check keeps the folders honest.
# scripts/check_graph.sh checks that the same graph has no cycle.
#
#   scripts/check_layers.sh [SOURCE_DIR]    (default: the src/ of this checkout)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# The link edges, from -> to, one edge a line.
linked=$(for cmake_file in "$src"/*/CMakeLists.txt; do
           folder=$(basename "$(dirname "$cmake_file")")
           tr '\n' ' ' <"$cmake_file" | grep -o 'target_link_libraries([^)]*)' |
             grep -o 'coffhex_[a-z_]*' | grep -vxF "coffhex_$folder" |
             sed "s/^coffhex_/$folder -> /" || true
         done | sort -u)

# Every edge the sources have now, with one file that makes it.
found=$(cd "$src" && grep -Ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]*/' \
          */*.cpp */*.h */*.y */*.in 2>/dev/null |
        sed -E 's|^([^/]*)/([^:]*):.*"([^/]*)/$|\1 \3 \1/\2|' |
        awk '$1 != $2 && !seen[$1" "$2]++ { print $1 " -> " $2 "\t" $3 }' | sort)

status=0
while IFS=$'\t' read -r edge file; do
  [ -n "$edge" ] || continue
  if ! grep -qxF "$edge" <<<"$linked"; then
    echo "check_layers.sh: include edge $edge (first in $file) is not linked in ${edge%% *}/CMakeLists.txt" >&2
    status=1
  fi
done <<<"$found"

[ $status -eq 0 ] &&
  echo "check_layers.sh: $(grep -c . <<<"$found") include edges, all linked ($(grep -c . <<<"$linked") link edges)"
exit $status
