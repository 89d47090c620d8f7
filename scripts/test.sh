#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, then a build with
# the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

# Warnings are errors here: the build must stay warnings-clean.
export VEXA_WERROR=ON
scripts/setup.sh

echo "== format"
# Every C and C++ source follows .clang-format; a difference fails the run.
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Queue managers made by tests live in a throw-away folder, never in $HOME.
VEXAMQ_HOME="$(mktemp -d)"
export VEXAMQ_HOME
trap 'rm -rf "$VEXAMQ_HOME"' EXIT

echo "== tests"
ctest --test-dir build --output-on-failure -j2

echo "== tests with address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON -DVEXA_WERROR=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2
