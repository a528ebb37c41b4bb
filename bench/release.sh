#!/usr/bin/env bash
# The release folder against the build it comes from: its size packed and
# unpacked, and its start-up to the main window shown next to the installed
# build's (Debian's Qt), timed in the same run on a private display.
#   bench/release.sh [tarball] [build folder]
#     (defaults: the newest build-release/Orvane-*.tar.gz, made when missing; build)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${ORVANE_SESSION:-}" ] || exec /usr/bin/python3 tests/e2e/driver.py -- bash "$0" "$@"
tarball=${1:-$(ls -t build-release/Orvane-*-linux-*.tar.gz 2>/dev/null | head -1)}
[ -n "$tarball" ] || { bash scripts/release.sh >/dev/null; tarball=$(ls -t build-release/Orvane-*.tar.gz | head -1); }
build=${2:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=pt_BR.UTF-8

mkdir "$work/release" "$work/installed"
tar xzf "$tarball" -C "$work/release" --strip-components=1
cp "$build/src/app/Orvane" "$work/installed/" && cp -a "$build/modules/." "$work/installed/modules/" 2>/dev/null \
  || { mkdir -p "$work/installed/modules" && cp -a "$build/modules/." "$work/installed/modules/"; }
# Both past their first run.
bash bench/wait_shown.sh "Orvane Utilies" "$work/release/Orvane"
bash bench/wait_shown.sh "Orvane Utilies" "$work/installed/Orvane"

hyperfine -N --warmup 3 --runs 30 --export-json "$work/times.json" \
  "bash bench/wait_shown.sh 'Orvane Utilies' $work/release/Orvane" \
  "bash bench/wait_shown.sh 'Orvane Utilies' $work/installed/Orvane" >/dev/null

python3 - "$work/times.json" "$(stat -c %s "$tarball")" "$(du -sb "$work/release" | cut -f1)" \
  "$(find "$work/release/lib" -name '*.so*' -type f | wc -l)" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
release, installed = r[0]["median"], r[1]["median"]
packed, unpacked, libs = (int(v) for v in sys.argv[2:5])
print(f"release folder: {packed / 2**20:.1f} MiB packed, {unpacked / 2**20:.1f} MiB unpacked, {libs} libraries in lib/")
print(f"start-up median: release folder {release*1000:.1f} ms, installed build {installed*1000:.1f} ms, "
      f"ratio {release/installed:.2f}")
PY
