#!/usr/bin/env bash
# Runs the Windows build's test suites under Wine on a private X display, each
# reporting to a file (QtTest under Wine writes nothing to a pipe), and prints
# a summary.
#
#   bash scripts/windows-tests.sh BUILD_FOLDER TOOLKIT_FOLDER [SUITE...]
set -euo pipefail
build="$(cd "$1" && pwd)"
toolkit="$2"
shift 2
wine=/usr/lib/wine/wine64
export WINEPREFIX="${ORVANE_WINE_PREFIX:-$HOME/.cache/orvane/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A private X display for the windows, with a window manager (without one,
# Wine waits for it at every window hidden), gone with the script.
display_pipe="$(mktemp -u)"
mkfifo "$display_pipe"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$display_pipe" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${window_manager:-}" "$xvfb" 2>/dev/null; /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
read -r display <"$display_pipe"
rm -f "$display_pipe"
export DISPLAY=":$display"
openbox >/dev/null 2>&1 &
window_manager=$!
# Wine's own processes of an earlier run would keep another display.
/usr/lib/wine/wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows-tests: preparing Wine in $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
pthread="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")"
# Where the suites find the DLLs, as Windows paths (Z: is the Linux root).
WINEPATH="$(printf 'Z:%s;Z:%s;Z:%s;Z:%s' "$toolkit/qt/bin" "$toolkit/curl/bin" "$runtime" "$pthread" | tr / '\\')"
export WINEPATH
export QT_PLUGIN_PATH="Z:${toolkit//\//\\}\\qt\\plugins"
# The suites' regional settings: Wine takes the user's locale from these.
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8

results="$build/wine-results"
rm -rf "$results"
mkdir -p "$results"
failed=()
passed=0
# The suites the build defines (not whatever an older build left), or those named.
mapfile -t suites < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ ${#suites[@]} -gt 0 ] || { echo "windows-tests: no suites in $build" >&2; exit 1; }
for name in "${suites[@]}"; do
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  suite="$build/tests/$name.exe"
  started=$(date +%s)
  rc=0
  # The suites that show windows show them as Windows windows, which Wine
  # puts on the private display.
  platform=()
  imports="$(x86_64-w64-mingw32-objdump -p "$suite")"
  if [[ "$imports" == *"DLL Name: Qt6Gui.dll"* ]]; then platform=(-platform windows); fi
  (cd "$build/tests" && timeout 600 "$wine" "$suite" "${platform[@]}" -o "Z:${results//\//\\}\\$name.txt,txt" >/dev/null 2>&1) || rc=$?
  totals="$(grep -a '^Totals' "$results/$name.txt" 2>/dev/null || echo "no report")"
  echo "windows-tests: $name: $totals ($(( $(date +%s) - started )) s)"
  if [ "$rc" = 0 ]; then
    passed=$((passed + 1))
  else
    failed+=("$name")
    grep -a -A2 '^FAIL!' "$results/$name.txt" 2>/dev/null | sed 's/^/    /' || true
  fi
done
echo "windows-tests: ${passed} suites passed, ${#failed[@]} failed${failed:+: ${failed[*]}} under Wine"
[ ${#failed[@]} = 0 ]
