#!/usr/bin/env bash
# Checks the include graph between the folders of src/ against the list of
# known edges below: an '#include "folder/..."' from one folder into
# another that is not listed fails the check. CMake's link graph alone does
# not stop a header include, so this check keeps the folders honest.
#
# The known list still holds a cycle through every folder; it is meant to shrink
# to an acyclic graph. An edge listed here that the code no longer has is
# reported (remove it from the list) but does not fail the check.
#
#   scripts/check_layers.sh [SOURCE_DIR]    (default: the src/ of this checkout)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# Edges of the layering aimed at: every folder may use base.
allowed_edges="
boot -> base
cmdfile -> base
coff -> base
driver -> base
engine -> base
formats -> base
map -> base
memcfg -> base
verify -> base
"

# Edges the code has today besides those, from -> to, one edge a line.
# map -> boot, coff, driver and engine come from src/map/map_transitional.cpp
# alone (the map's old entry points on the current run); they go with it.
known_edges="
boot -> memcfg
cmdfile -> memcfg
driver -> boot
driver -> cmdfile
driver -> coff
driver -> engine
driver -> formats
driver -> map
driver -> memcfg
driver -> verify
engine -> boot
engine -> coff
engine -> formats
engine -> map
engine -> memcfg
engine -> verify
map -> formats
map -> memcfg
memcfg -> coff
memcfg -> formats
verify -> formats
"

# Every edge the sources have now, with one file that makes it.
found=$(cd "$src" && grep -Ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]*/' \
          */*.cpp */*.h */*.y */*.in 2>/dev/null |
        sed -E 's|^([^/]*)/([^:]*):.*"([^/]*)/$|\1 \3 \1/\2|' |
        awk '$1 != $2 && !seen[$1" "$2]++ { print $1 " -> " $2 "\t" $3 }' | sort)

status=0
while IFS=$'\t' read -r edge file; do
  [ -n "$edge" ] || continue
  if ! grep -qxF "$edge" <<<"$known_edges$allowed_edges"; then
    echo "check_layers.sh: new include edge $edge (first in $file)" >&2
    status=1
  fi
done <<<"$found"

while read -r edge; do
  [ -n "$edge" ] || continue
  if ! cut -f1 <<<"$found" | grep -qxF "$edge"; then
    echo "check_layers.sh: known edge $edge is gone; remove it from the list"
  fi
done <<<"$known_edges"

[ $status -eq 0 ] && echo "check_layers.sh: $(grep -c . <<<"$found") include edges, none new"
exit $status
