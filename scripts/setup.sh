#!/usr/bin/env bash
# Installs whatever this project needs that the machine lacks (Debian
# packages), then configures and builds the program in build/.
# Usage: scripts/setup.sh [--quiet] [target ...]   (default: every target)
# VEXA_WERROR=ON in the environment turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."

quiet=false
if [ "${1:-}" = "--quiet" ]; then
  quiet=true
  shift
fi

packages=(g++ cmake make libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev xxd clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

targets=()
for t in "$@"; do targets+=(--target "$t"); done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR="${VEXA_WERROR:-OFF}" && cmake --build build -j"$(nproc)" "${targets[@]}"; } >"$log" 2>&1; then
  cat "$log"
  echo "Build failed." >&2
  exit 1
fi
$quiet || cat "$log"
