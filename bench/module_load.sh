#!/usr/bin/env bash
# The extra time of the first tone and the first download: loading the sound
# and the network module, each in a fresh process, 30 runs; prints medians.
#   bench/module_load.sh [build folder]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for _ in $(seq 30); do "$build/bench/bench_module_load"; done | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin]
sound = [float(r[1]) for r in rows]
net = [float(r[3]) for r in rows]
print(f"first tone: module load median {statistics.median(sound):.1f} ms (max {max(sound):.1f})")
print(f"first download: module load and client median {statistics.median(net):.1f} ms (max {max(net):.1f})")
'
