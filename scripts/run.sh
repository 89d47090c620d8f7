#!/usr/bin/env bash
# Sets everything up, makes sure the embedded queue manager DEMO.QM (the
# default one when it is the first made) and its queue DEMO.QUEUE exist, puts the
# message of an example script with vexaput and shows it with vexaqm browse.
# Usage: scripts/run.sh [script]   (default: examples/hello.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --quiet vexaput vexaqm

bin=build/bin
qm=DEMO.QM
queue=DEMO.QUEUE
script=${1:-examples/hello.txt}

"$bin/vexaqm" create "$qm" --if-missing >/dev/null
"$bin/vexaqm" define "$qm" "$queue" --if-missing >/dev/null
"$bin/vexaqm" clear "$qm" "$queue" >/dev/null

"$bin/vexaput" "$queue" "$qm" "$script"
echo "== what the queue holds now (vexaqm browse $qm $queue)"
"$bin/vexaqm" browse "$qm" "$queue"
