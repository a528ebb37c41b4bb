#!/usr/bin/env bash
# Sets everything up, checks the sources' layout, builds Orvane and runs every
# test: the suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# each fuzz target for a short while, everything in the plain build (the
# end-to-end journeys and the release folder's check included), and the
# Windows build with its suites and journeys under Wine. Then a table of each
# stage's wall time, and last the plain build's CTest summary.
#
# Two slow things that are made once a machine run beside the stages, at the
# lowest priority, so that they take what the stages leave idle (the journeys
# mostly wait): the Windows toolkit (Qt's base and libcurl cross-compiled)
# and the minimal Debian root of the release folder's check (downloaded).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# ---- the stages' clock --------------------------------------------------------
rows=()
current=""
began=$SECONDS
row() { rows+=("$(printf '  %-52s %3d:%02d' "$1" $(($2 / 60)) $(($2 % 60)))"); }
table() {
  if [ -n "$current" ]; then row "$current (failed)" $((SECONDS - current_began)); fi
  row "in all" $((SECONDS - began))
  echo "== wall time of each stage (minutes:seconds) =="
  printf '%s\n' "${rows[@]}"
}
stage() {
  local rc=0
  current=$1
  current_began=$SECONDS
  shift
  echo "== $current =="
  "$@" || rc=$?
  if [ "$rc" = 0 ]; then row "$current" $((SECONDS - current_began)); else row "$current (failed)" $((SECONDS - current_began)); fi
  current=""
  return "$rc"
}
# A stage that fails ends the run; the table still says how far it got, and
# nothing started beside the stages outlives it.
helpers=()
trap 'rc=$?; for h in "${helpers[@]}"; do kill -- "-$h" 2>/dev/null || true; done; [ "$rc" = 0 ] || table' EXIT

# beside NAME COMMAND...: runs COMMAND in a session of its own, at the lowest
# priority, its output kept for when it fails. Where the kernel shares the
# processor between sessions first (autogroup), that session's own share is
# lowered too: a niced command alone in its session would still take half of
# the machine. `await NAME` waits for it and adds its own time to the table.
declare -A helper_pid helper_log helper_began
beside() {
  local name=$1
  shift
  helper_log[$name]="$(mktemp)"
  helper_began[$name]=$(date +%s)
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null; nice -n 19 "${@:2}"; rc=$?; date +%s >"$1"; exit $rc' \
    _ "${helper_log[$name]}.end" "$@" >"${helper_log[$name]}" 2>&1 &
  helper_pid[$name]=$!
  helpers+=($!)
}
await() {
  local name=$1 rc=0
  wait "${helper_pid[$name]}" || rc=$?
  if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then
    cat "${helper_log[$name]}" >&2
    return 1
  fi
  tail -1 "${helper_log[$name]}"
  row "  $name, beside the stages" $(($(cat "${helper_log[$name]}.end") - helper_began[$name]))
  rm -f "${helper_log[$name]}" "${helper_log[$name]}.end"
}

stage "set-up, what the Windows toolkit needs" bash scripts/setup.sh windows-toolkit
beside "the Windows toolkit" bash scripts/windows-toolkit.sh
stage "set-up" bash scripts/setup.sh
beside "the release check's root" bash scripts/release-check.sh --prepare

stage "formatting" bash scripts/format.sh --check
stage "sanitizer build" bash scripts/build.sh build-asan -DORVANE_SANITIZE=ON
stage "tests, sanitizer build" \
  bash -c "cd build-asan && ctest --output-on-failure -j $jobs -LE end-to-end"
# A short run of every fuzz target over its kept corpus, so that a parser
# that breaks on some input is caught here; longer runs: scripts/fuzz.sh 3600
stage "fuzzing, 20 s a target" bash scripts/fuzz.sh 20
stage "plain build" bash scripts/build.sh build
stage "release folder's build" bash scripts/release.sh
stage "waiting for the release check's root" await "the release check's root"

# Everything in the plain build. Its output is shown as it comes, but for the
# closing summary, which is held until the Windows stage and the table.
summary="$(mktemp)"
current="tests"
current_began=$SECONDS
echo "== tests =="
set +e
(cd build && ctest --output-on-failure -j "$jobs") |
  awk -v rest="$summary" '/^[0-9]+% tests passed/ { held = 1 } held { print > rest; next } { print; fflush() }'
tests_rc=${PIPESTATUS[0]}
set -e
row "$current" $((SECONDS - current_began))
current=""

windows_rc=0
stage "waiting for the Windows toolkit" await "the Windows toolkit"
# The same source built for Windows, its suites and the program under Wine.
stage "Windows build, its suites and journeys under Wine" bash scripts/windows.sh || windows_rc=$?

trap - EXIT
table
cat "$summary"
rm -f "$summary"
[ "$windows_rc" = 0 ] || echo "The Windows stage failed (exit $windows_rc): see its output above." >&2
[ "$tests_rc" = 0 ] && [ "$windows_rc" = 0 ]
