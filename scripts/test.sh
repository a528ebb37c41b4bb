#!/usr/bin/env bash
# Sets everything up, checks the sources' layout, builds Orvane and runs every
# test: the suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# each fuzz target for a short while, everything in the plain build (the
# end-to-end journeys and the release folder's check included), and beside
# those, once the memcheck runs leave a core free, the Windows build with its
# suites and journeys under Wine. Then a table of each stage's wall time, and
# last the plain build's CTest summary.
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
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null; nice -n 19 "${@:2}"; rc=$?; echo "$(date +%s) $rc" >"$1.new"; mv "$1.new" "$1"; exit $rc' \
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
  row "  $name, beside the stages" $(($(cut -d' ' -f1 "${helper_log[$name]}.end") - helper_began[$name]))
  rm -f "${helper_log[$name]}" "${helper_log[$name]}.end"
}

stage "set-up, what the Windows toolkit needs" bash scripts/setup.sh windows-toolkit
beside "the Windows toolkit" bash scripts/windows-toolkit.sh
stage "set-up" bash scripts/setup.sh
beside "the release check's root" bash scripts/release-check.sh --prepare

stage "formatting" bash scripts/format.sh --check
stage "sanitizer build" bash scripts/build.sh build-asan -DORVANE_SANITIZE=ON -DORVANE_UNITY_LIBRARIES=ON
stage "tests, sanitizer build" \
  bash -c "cd build-asan && ctest --output-on-failure -j $jobs -LE end-to-end"
# A short run of every fuzz target over its kept corpus, so that a parser
# that breaks on some input is caught here; longer runs: scripts/fuzz.sh 3600
stage "fuzzing, 20 s a target" bash scripts/fuzz.sh 20
stage "plain build" bash scripts/build.sh build
stage "release folder's build" bash scripts/release.sh
stage "waiting for the release check's root" await "the release check's root"

# The Windows stage: the same source built for Windows, its suites and the
# program under Wine. It runs beside the plain build's tests once their
# memcheck runs, which keep both cores busy, are done (and once the toolkit is
# there); the journeys timed against other programs wait for it, or it for
# them, on the lock they share (tests/CMakeLists.txt).
windows_log="$(mktemp)"
windows_go="$windows_log.go"
setsid bash -c '
  while [ ! -e "$2" ]; do sleep 1; done
  while [ ! -e "$3" ]; do sleep 2; done
  began=$(date +%s) rc=0
  if [ "$(cut -d" " -f2 "$3")" = 0 ]; then
    flock build/alone.lock bash scripts/windows.sh || rc=$?
  else
    echo "the Windows toolkit was not built: see its output above" >&2; rc=1
  fi
  echo "$rc $(($(date +%s) - began))" >"$1.done"' \
  _ "$windows_log" "$windows_go" "${helper_log[the Windows toolkit]}.end" >"$windows_log" 2>&1 &
windows_pid=$!
helpers+=($!)

# Everything in the plain build. Its output is shown as it comes, but for the
# closing summary, which is held until the Windows stage and the table.
summary="$(mktemp)"
memcheck_runs=$(cd build && ctest -N -L memcheck | grep -c '^ *Test *#' || true)
current="tests"
current_began=$SECONDS
echo "== tests (the Windows stage beside them once the memcheck runs are done) =="
set +e
(cd build && ctest --output-on-failure -j "$jobs") |
  awk -v rest="$summary" -v go="$windows_go" -v runs="$memcheck_runs" '
    function start_windows() { if (!started) { printf "" > go; close(go); started = 1 } }
    BEGIN { if (runs == 0) start_windows() }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: e2e_memcheck_/ { if (++done == runs) start_windows() }
    /^[0-9]+% tests passed/ { held = 1 }
    held { print > rest; next }
    { print; fflush() }
    END { start_windows() }'
tests_rc=${PIPESTATUS[0]}
set -e
row "$current" $((SECONDS - current_began))
current=""

windows_rc=0
wait_for_windows() {
  wait "$windows_pid" || true
  echo "== Windows build, its suites and journeys under Wine (beside the tests) =="
  cat "$windows_log"
  read -r windows_rc windows_took <"$windows_log.done"
  rm -f "$windows_log" "$windows_log.done" "$windows_go"
}
stage "waiting for the Windows stage" wait_for_windows
await "the Windows toolkit"
row "  Windows build, its suites and journeys under Wine$([ "$windows_rc" = 0 ] || echo ' (failed)')" "$windows_took"

trap - EXIT
table
cat "$summary"
rm -f "$summary"
[ "$windows_rc" = 0 ] || echo "The Windows stage failed (exit $windows_rc): see its output above." >&2
[ "$tests_rc" = 0 ] && [ "$windows_rc" = 0 ]
