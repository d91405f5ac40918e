#!/usr/bin/env bash
# The manual page must render cleanly: any groff warning fails the check.
# Exits 77 (skip) when groff is not installed.
set -uo pipefail
page="$(cd "$(dirname "$0")/.." && pwd)/docs/coffhex.1"
if ! command -v groff >/dev/null 2>&1; then
  echo "docs_check: groff not installed, skipped"
  exit 77
fi
if [ ! -r "$page" ]; then
  echo "docs_check: $page not found"
  exit 1
fi
output=$(groff -ww -z -man "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
  echo "docs_check: groff reports problems in $page (status $status):"
  printf '%s\n' "$output"
  exit 1
fi
echo "docs_check: $page renders without warnings"
