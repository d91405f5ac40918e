#!/usr/bin/env bash
# Checks that every C++ file git tracks under src/ and tests/ is formatted as
# the committed .clang-format says. Lists the files that are not and exits 1;
# changes nothing. Usage: scripts/check_format.sh [checkout folder]
# (the folder defaults to this checkout). `clang-format -i FILE` fixes one.
set -euo pipefail
repo="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$repo"
if [ ! -f .clang-format ]; then
  echo "check_format: no .clang-format in $repo" >&2
  exit 2
fi
command -v clang-format >/dev/null || {
  echo "check_format: clang-format is not installed (scripts/deps.sh installs it)" >&2
  exit 2
}
unformatted=()
while IFS= read -r -d '' file; do
  # --dry-run -Werror: a file that would change makes clang-format fail.
  clang-format --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check_format: ${#unformatted[@]} file(s) differ from .clang-format:"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "check_format: all tracked files under src/ and tests/ are formatted"
