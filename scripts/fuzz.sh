#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded
# time on a copy of its seed corpus. Usage: scripts/fuzz.sh [seconds per target]
# Findings (crash-*, timeout-*, leak-*) are left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh
sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
for package in clang libclang-rt-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || $sudo_cmd apt-get install -y -qq "$package"
done
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCOFFHEX_FUZZ=ON \
  -DCOFFHEX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

# The command-file target can be told to open any path (-map): as root it
# runs as an unprivileged user, in folders of that user's own. The targets
# are copied there too, since the checkout may lie where that user cannot
# reach.
runner=()
work=$(mktemp -d)
if [ "$(id -u)" -eq 0 ]; then
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chown nobody:nogroup "$work"
fi
mkdir -p build-fuzz/findings
status=0
for target in coff cmdfile; do
  corpus="$work/corpus-$target"
  cp -r "tests/fuzz/corpus/$target" "$corpus"
  cp "build-fuzz/tests/fuzz/fuzz_$target" "$work/"
  [ ${#runner[@]} -eq 0 ] || chown -R nobody:nogroup "$corpus" "$work/fuzz_$target"
  echo "fuzzing $target for $seconds s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "${runner[@]}" "$work/fuzz_$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$corpus" >"$work/$target.log" 2>&1); then
    status=1
    tail -n 40 "$work/$target.log"
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$target.log" || true
  find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'leak-*' |
    xargs -r cp -t build-fuzz/findings/
done
rm -rf "$work"
exit $status
