#!/usr/bin/env bash
# Composition speed and peak memory of the whole program, timed with hyperfine
# against xxd -r -p decoding the same hexadecimal text:
#   hex        a data section of 64 MiB of hex digits in lines of 64 (a 32 MiB
#              message); target: at least 4 times as fast as xxd -r -p;
#   plain      64 MiB of text in lines of 64 (a 64 MiB message);
#   included   one record naming a 64 MiB file of such lines.
# Peak resident memory (/usr/bin/time) is reported against the message size
# (target: at most 3 times). The scripts have no TESTEND, so the run composes
# the whole message and stops at the TESTSTART/TESTEND check before any put:
# no queue manager is needed, and the exit status is 1 by design.
# Usage: bench/compose.sh [build directory, default build-data]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-data}

command -v hyperfine >/dev/null || { apt-get update -qq && apt-get install -y -qq hyperfine; }
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vexaput >/dev/null
vexaput=$(realpath "$build/bin/vexaput")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mib=$((1024 * 1024))
head -c $((32 * mib)) /dev/urandom | xxd -p -c 32 >"$work/hex.txt"    # 64 hex digits a line
head -c $((48 * mib)) /dev/urandom | base64 -w 64 >"$work/plain.txt"  # 64 characters a line
{
  printf 'OPTIONS\nMESSAGELENGTH %d\nTESTSTART\nMQMD\nSTARTDATA\n\001\n' $((32 * mib))
  cat "$work/hex.txt"
  printf '\001\nENDDATA\n'
} >"$work/hex.script"
{
  printf 'OPTIONS\nMESSAGELENGTH %d\nTESTSTART\nMQMD\nSTARTDATA\n' $((64 * mib))
  cat "$work/plain.txt"
  printf 'ENDDATA\n'
} >"$work/plain.script"
printf 'OPTIONS\nMESSAGELENGTH %d\nTESTSTART\nMQMD\nSTARTDATA\n\003%s\003\nENDDATA\n' \
  $((64 * mib)) "$work/plain.txt" >"$work/included.script"

# Each script must end only at the missing TESTEND, never earlier.
for s in hex plain included; do
  "$vexaput" Q QM "$work/$s.script" >"$work/$s.out" || true
  grep -q "Number of TESTSTARTs and TESTENDs do not match" "$work/$s.out" ||
    { echo "$s.script did not compose:"; cat "$work/$s.out"; exit 1; }
done

echo "== speed: xxd -r -p against vexaput composing"
hyperfine -N -i --warmup 2 --runs 15 --export-json "$work/speed.json" \
  "xxd -r -p $work/hex.txt" \
  "$vexaput Q QM $work/hex.script" \
  "$vexaput Q QM $work/plain.script" \
  "$vexaput Q QM $work/included.script" >/dev/null

echo "== peak memory"
for s in hex plain included; do
  /usr/bin/time -f "%M" -o "$work/$s.rss" "$vexaput" Q QM "$work/$s.script" >/dev/null || true
done

python3 - "$work" "$mib" <<'PY'
import json, sys
work, mib = sys.argv[1], int(sys.argv[2])
r = json.load(open(f"{work}/speed.json"))["results"]
names = ["xxd -r -p (hex)", "hex", "plain", "included"]
for name, res in zip(names, r):
    print(f"{name:16} mean {res['mean']*1e3:7.1f} ms  median {res['median']*1e3:7.1f} ms  "
          f"user {res['user']*1e3:6.1f} ms  system {res['system']*1e3:6.1f} ms")
xxd = r[0]
print(f"hex: {xxd['mean']/r[1]['mean']:.2f} times as fast as xxd -r -p by mean wall time, "
      f"{xxd['median']/r[1]['median']:.2f} by median, "
      f"{(xxd['user']+xxd['system'])/(r[1]['user']+r[1]['system']):.2f} by CPU time (target >= 4)")
for s, message in (("hex", 32 * mib), ("plain", 64 * mib), ("included", 64 * mib)):
    peak = int(open(f"{work}/{s}.rss").read().split()[-1]) * 1024
    print(f"{s:9} peak {peak/mib:6.1f} MiB for a {message/mib:.0f} MiB message: {peak/message:.2f} times (target <= 3)")
PY
