#!/usr/bin/env bash
# The cost of a safe settings write: 200 writes of the password key into a
# first-run version.cfg, by the program's writer (its turn, a temporary, a
# sync of the file and of its folder, the rename) and by a bare rewrite of the
# same bytes, in the same run; prints both per write and their ratio.
#   bench/settings_write.sh [build folder] [folder to write in]
# The folder decides what a sync costs: the default is a fresh one under the
# build folder, on the same disk as the program would be.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
where=${2:-$build}
command -v hyperfine >/dev/null || { echo "hyperfine is missing: apt-get install hyperfine" >&2; exit 1; }
dir=$(realpath "$(mktemp -d "$where/settings-bench.XXXXXX")")
trap 'rm -rf "$dir"' EXIT
bin=$build/bench/bench_settings_write
"$bin" "$dir" 1
writes=200
hyperfine -N --warmup 2 --runs 15 --export-json "$dir/result.json" \
  "$bin $dir $writes" "$bin $dir $writes plain" >/dev/null
python3 - "$dir/result.json" "$writes" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
writes = int(sys.argv[2])
safe, plain = (r["median"] * 1000 / writes for r in results)
print(f"safe write  {safe:.3f} ms each (median of 15 runs of {writes})")
print(f"bare write  {plain:.3f} ms each")
print(f"ratio       {safe / plain:.1f}x")
PY
