#!/usr/bin/env bash
# scripts/check_format.sh really refuses: in a scratch git checkout with our
# .clang-format, one badly formatted tracked file under src/ fails the check
# and is named; an untracked one and one outside src/ and tests/ are not
# looked at; once the tracked file is formatted the check passes.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
check="$repo/scripts/check_format.sh"
command -v clang-format >/dev/null || { echo "clang-format missing"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/coffhex-format-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
git init -q .
cp "$repo/.clang-format" .
mkdir -p src/engine tests/e2e bench
bad='int  f( int x ){return x+1;}'
printf '%s\n' "$bad" >src/engine/bad.cpp
printf 'int g(int x) { return x - 1; }\n' >tests/e2e/good.cpp
printf '%s\n' "$bad" >bench/outside.cpp  # not under src/ or tests/
git add .clang-format src tests bench
printf '%s\n' "$bad" >src/engine/untracked.cpp
failed=0

output=$("$check" "$scratch" 2>&1)
status=$?
if [ $status -ne 1 ]; then
  echo "format_check: exit $status for a badly formatted tracked file, not 1"; failed=1
fi
for expected in "check_format: 1 file(s) differ from .clang-format:" "  src/engine/bad.cpp"; do
  grep -qxF -- "$expected" <<<"$output" || { echo "format_check: no line '$expected'"; failed=1; }
done
for ignored in untracked.cpp outside.cpp good.cpp; do
  ! grep -q "$ignored" <<<"$output" || { echo "format_check: $ignored was named"; failed=1; }
done

clang-format --style=file -i src/engine/bad.cpp
output=$("$check" "$scratch" 2>&1)
status=$?
if [ $status -ne 0 ]; then
  echo "format_check: exit $status once every tracked file is formatted"; failed=1
fi
[ $failed -eq 0 ] || printf 'output of the check:\n%s\n' "$output"
exit $failed
