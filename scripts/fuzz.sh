#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for a while:
#   scripts/fuzz.sh [seconds per target, 20 by default] [target...]
# The seeds in fuzz/corpus/<target> are read, never changed; what a run adds
# goes to build-fuzz/corpus/<target>. A crash, hang, leak or sanitizer report
# stops that target, keeps its input in build-fuzz/crashes/ and fails the
# script; fix it and copy the input into fuzz/corpus/<target> as a
# regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(profile intparse tofile http)

dir=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON -DORVANE_UNITY_LIBRARIES=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export QT_QPA_PLATFORM=offscreen
mkdir -p "$dir/crashes" "$dir/logs"

run() {
  local t=$1
  mkdir -p "$dir/corpus/$t"
  "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/$t-" "$dir/corpus/$t" "fuzz/corpus/$t" >"$dir/logs/$t.log" 2>&1
}

# One target per core at a time.
declare -A pids=()
failed=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run "$t" &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz: $t: ${seconds} s, $runs inputs, nothing found"
  else
    failed+=("$t")
    echo "fuzz: $t FAILED; its log ($dir/logs/$t.log) ends:"
    tail -n 40 "$dir/logs/$t.log"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: failed: ${failed[*]}; inputs in $dir/crashes/"; exit 1; }
