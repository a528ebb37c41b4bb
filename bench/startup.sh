#!/usr/bin/env bash
# Start-up to the main window shown, under Xvfb, against two minimal Qt Widgets
# windows built in the same project and timed in the same run: an empty one,
# and one that shows a line of text (which, like the program, starts fontconfig
# before it is shown). Prints the medians, the ratios and the peak RSS figures.
#   bench/startup.sh [build folder]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# On a private display of its own, with no window manager.
[ -n "${ORVANE_SESSION:-}" ] || exec /usr/bin/python3 tests/e2e/driver.py -- bash "$0" "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=pt_BR.UTF-8

# A program folder of its own, already past its first run.
cp "$build/src/app/Orvane" "$work/" && ln -s "$(realpath "$build/modules")" "$work/modules"
bash bench/wait_shown.sh "Orvane Utilies" "$work/Orvane"

hyperfine -N --warmup 3 --runs 30 --export-json "$work/times.json" \
  "bash bench/wait_shown.sh 'Orvane Utilies' $work/Orvane" \
  "bash bench/wait_shown.sh '^baseline' $build/bench/bench_minimal_window" \
  "bash bench/wait_shown.sh 'text baseline' $build/bench/bench_minimal_window text" >/dev/null

peak_rss() { # the program's own peak: sampled from /proc while it starts
  "${@:2}" >/dev/null 2>&1 & local pid=$! max=0
  until xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do sleep 0.005; done
  sleep 0.3
  max=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$max"
}

python3 - "$work/times.json" "$(peak_rss 'Orvane Utilies' "$work/Orvane")" \
  "$(peak_rss '^baseline' "$build/bench/bench_minimal_window")" \
  "$(peak_rss 'text baseline' "$build/bench/bench_minimal_window" text)" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
orv, empty, text = (x["median"] for x in r)
rss = [int(v) / 1024 for v in sys.argv[2:5]]
print(f"start-up median: Orvane {orv*1000:.1f} ms; empty window {empty*1000:.1f} ms, ratio {orv/empty:.2f}; "
      f"window with text {text*1000:.1f} ms, ratio {orv/text:.2f}")
print(f"peak RSS: Orvane {rss[0]:.1f} MiB; empty window {rss[1]:.1f} MiB, difference {rss[0]-rss[1]:.1f} MiB; "
      f"window with text {rss[2]:.1f} MiB, difference {rss[0]-rss[2]:.1f} MiB")
PY
