#!/usr/bin/env bash
# Start-up to the main window shown, under Xvfb, against a minimal Qt Widgets
# window built in the same project and timed in the same run. Prints both
# medians, their ratio and both peak RSS figures.
#   bench/startup.sh [build folder]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
source scripts/xsession.sh
trap 'xsession_stop; rm -rf "$work"' EXIT
export LC_ALL=pt_BR.UTF-8

# A program folder of its own, already past its first run.
cp "$build/src/app/Orvane" "$work/" && ln -s "$(realpath "$build/modules")" "$work/modules"
bash bench/wait_shown.sh "Orvane Utilies" "$work/Orvane"

hyperfine -N --warmup 3 --runs 30 --export-json "$work/times.json" \
  "bash bench/wait_shown.sh 'Orvane Utilies' $work/Orvane" \
  "bash bench/wait_shown.sh baseline $build/bench/bench_minimal_window" >/dev/null

peak_rss() { # the program's own peak: sampled from /proc while it starts
  "${@:2}" >/dev/null 2>&1 & local pid=$! max=0
  until xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do sleep 0.005; done
  sleep 0.3
  max=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$max"
}

python3 - "$work/times.json" "$(peak_rss 'Orvane Utilies' "$work/Orvane")" "$(peak_rss baseline "$build/bench/bench_minimal_window")" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
orv, base = r[0]["median"], r[1]["median"]
rss_o, rss_b = int(sys.argv[2]), int(sys.argv[3])
print(f"start-up median: Orvane {orv*1000:.1f} ms, minimal window {base*1000:.1f} ms, ratio {orv/base:.2f}")
print(f"peak RSS: Orvane {rss_o/1024:.1f} MiB, minimal window {rss_b/1024:.1f} MiB, difference {(rss_o-rss_b)/1024:.1f} MiB")
PY
