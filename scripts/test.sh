#!/usr/bin/env bash
# Sets everything up, checks the sources' layout, builds Orvane and runs every
# test: the suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# each fuzz target for a short while, the Windows build under Wine, then
# everything in the plain build, the end-to-end journeys and the release
# folder's check included, whose CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== formatting =="
bash scripts/format.sh --check

bash scripts/build.sh build-asan -DORVANE_SANITIZE=ON
echo "== tests, sanitizer build =="
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE end-to-end)

# A short run of every fuzz target over its kept corpus, so that a parser
# that breaks on some input is caught here; longer runs: scripts/fuzz.sh 3600
echo "== fuzzing, 20 s a target =="
bash scripts/fuzz.sh 20

# The same source built for Windows, its suites and the program run under
# Wine; the cross toolkit is built on the first run and kept.
echo "== Windows build, under Wine =="
bash scripts/windows.sh

bash scripts/build.sh build
echo "== tests =="
cd build && ctest --output-on-failure -j "$jobs"
