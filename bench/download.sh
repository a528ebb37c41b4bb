#!/usr/bin/env bash
# The download window against curl: a 1 GiB body from a loopback server,
# fetched by the program's download and by `curl -o` into the same folder in
# the same run; peak RSS of that download against the same program idle; and
# the processor time used while a download waits 10 s on a server that sends
# nothing.
#   bench/download.sh [build folder]     (default: build-dl)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-dl}
exe="$build/bench/bench_download"
size=$((1024 * 1024 * 1024))
work=$(mktemp -d -p "$build" download-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=pt_BR.UTF-8

start_server() { # sets $port; runs in this shell so that cleanup knows the server
  python3 bench/serve_body.py "$1" >"$work/port.$1" 2>/dev/null &
  pids+=($!)
  until [ -s "$work/port.$1" ]; do sleep 0.05; done
  port=$(head -1 "$work/port.$1")
}

start_server "$size"
url="http://127.0.0.1:$port/big.bin"
mkdir -p "$work/orvane" "$work/curl"

hyperfine -N --warmup 1 --runs 5 --export-json "$work/times.json" \
  "$exe $url $work/orvane" \
  "curl -s -o $work/curl/big.bin $url" >/dev/null
[ "$(stat -c %s "$work/orvane/bin/big.bin")" -eq "$size" ]
cmp "$work/orvane/bin/big.bin" "$work/curl/big.bin"

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'; }
rss_download=$(peak_kib "$exe" "$url" "$work/orvane")
rss_idle=$(peak_kib "$exe" --idle "$work/orvane")

# Processor time while waiting: read from /proc over 10 s, once the request
# has gone out and the program sits in its wait.
start_server hang
"$exe" "http://127.0.0.1:$port/never.ini" "$work/orvane" >/dev/null 2>&1 &
waiter=$!
pids+=($waiter)
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$waiter/stat"; }
t0=$(ticks)
sleep 10
t1=$(ticks)
kill "$waiter"

python3 - "$work/times.json" "$size" "$rss_download" "$rss_idle" "$t0" "$t1" "$(getconf CLK_TCK)" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
size = int(sys.argv[2])
orv, crl = r[0]["mean"], r[1]["mean"]
mib = size / 1048576
print(f"1 GiB body: download {orv:.2f} s ({mib/orv:.0f} MiB/s), curl -o {crl:.2f} s ({mib/crl:.0f} MiB/s), "
      f"throughput ratio {crl/orv:.2f} of curl")
rd, ri = int(sys.argv[3]), int(sys.argv[4])
print(f"peak RSS: downloading {rd/1024:.1f} MiB, idle {ri/1024:.1f} MiB, difference {(rd-ri)/1024:.1f} MiB")
cpu = (int(sys.argv[6]) - int(sys.argv[5])) / int(sys.argv[7])
print(f"waiting 10 s on a silent server: {cpu*1000:.0f} ms of processor time, {cpu/10*100:.2f} % of one core")
PY
