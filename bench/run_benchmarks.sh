#!/usr/bin/env bash
# Benchmarks of the whole program, timed with hyperfine and measured against
# baselines taken in the same run:
#   start-up   a one-line script put end to end, against a program that only
#              starts with the same libraries linked (target: at most 2x);
#   put rate   DUPLICATE 100000 of a 1 KiB message to a non-persistent queue,
#              against the queue manager's own put rate from qmgr_bench
#              (target: at least 0.8);
#   whole run  composing 64 MiB of hexadecimal text and putting the 32 MiB
#              message to a non-persistent queue, against xxd -r -p decoding
#              the same text (target: at most 0.5 of xxd's time).
# (bench/compose.sh measures composition alone and its peak memory.)
# Usage: bench/run_benchmarks.sh
set -euo pipefail
cd "$(dirname "$0")/.."

command -v hyperfine >/dev/null || { apt-get update -qq && apt-get install -y -qq hyperfine; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEXA_BENCH=ON -DVEXA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
bin=build-bench/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VEXAMQ_HOME="$work/home"
"$bin/vexaqm" create BENCH --default >/dev/null
"$bin/vexaqm" define BENCH Q --defpsist no >/dev/null

printf 'TESTSTART\nMQMD\nSTARTDATA\nhello\nENDDATA\nTESTEND\n' >"$work/one.txt"
{
  printf 'OPTIONS\nDUPLICATE 100000\nTESTSTART\nMQMD\nSTARTDATA\n'
  for _ in $(seq 16); do printf '%064d\n' 0; done
  printf 'ENDDATA\nTESTEND\n'
} >"$work/dup.txt"

echo "== start-up: one-line put end to end against a bare start with the same libraries"
hyperfine -N --warmup 20 --runs 200 --export-json "$work/startup.json" \
  "$bin/startup_baseline" "$bin/vexaput Q BENCH $work/one.txt" \
  --prepare "$bin/vexaqm clear BENCH Q" >/dev/null
python3 - "$work/startup.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
base, put = r[0]["median"], r[1]["median"]
print(f"bare start {base*1e3:.2f} ms, one-line put {put*1e3:.2f} ms (medians), ratio {put/base:.2f} (target <= 2)")
PY

echo "== put rate: DUPLICATE 100000 of 1 KiB, non-persistent"
hyperfine -N --warmup 1 --runs 3 --export-json "$work/dup.json" \
  --prepare "$bin/vexaqm clear BENCH Q" "$bin/vexaput Q BENCH $work/dup.txt" >/dev/null
"$bin/vexaqm" clear BENCH Q >/dev/null
ours=$(python3 -c "import json,sys; print(100000/json.load(open('$work/dup.json'))['results'][0]['mean'])")
# The queue manager's own rate: the "nonpersistent put" row of qmgr_bench's ratio table.
floor=$(QMGR_BENCH_ROUNDS=1 "$bin/qmgr_bench" --benchmark_filter='nonpersistent' 2>/dev/null |
  awk '$1 == "nonpersistent" && $2 == "put" { print $3 }')
python3 - "$ours" "$floor" <<'PY'
import sys
ours, floor = float(sys.argv[1]), float(sys.argv[2])
ratio = ours / floor if floor else float("nan")
print(f"vexaput {ours:,.0f} puts/s, queue manager API {floor:,.0f} puts/s, ratio {ratio:.2f} (target >= 0.8)")
PY

echo "== whole run: compose 64 MiB of hex and put it, against xxd -r -p"
head -c $((32 * 1024 * 1024)) /dev/urandom | xxd -p -c 32 >"$work/hex.txt"
{
  printf 'OPTIONS\nMESSAGELENGTH %d\nTESTSTART\nMQMD\nSTARTDATA\n\001\n' $((32 * 1024 * 1024))
  cat "$work/hex.txt"
  printf '\001\nENDDATA\nTESTEND\n'
} >"$work/hex.script"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/whole.json" \
  --prepare "$bin/vexaqm clear BENCH Q" \
  "xxd -r -p $work/hex.txt" "$bin/vexaput Q BENCH $work/hex.script" >/dev/null
python3 - "$work/whole.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
xxd, put = r[0]["mean"], r[1]["mean"]
print(f"xxd -r -p {xxd*1e3:.0f} ms, vexaput compose and put {put*1e3:.0f} ms, ratio {put/xxd:.2f} (target <= 0.5)")
PY
