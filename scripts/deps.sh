#!/usr/bin/env bash
# Installs the Debian packages that building and testing coffhex need.
set -euo pipefail
packages=(g++ cmake ninja-build libgtest-dev libgmock-dev bison srecord groff-base
  python3 python3-jsonschema librsvg2-bin fonts-dejavu-core
  clang-format  # scripts/check_format.sh
  binutils time bc)  # the last three for bench/run.sh (objcopy as a peer, peak memory, sums)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
