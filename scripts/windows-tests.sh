#!/usr/bin/env bash
# Runs the Windows build's test suites under Wine, offscreen, each reporting
# to a file (QtTest under Wine writes nothing to a pipe), and prints a summary.
#
#   bash scripts/windows-tests.sh BUILD_FOLDER TOOLKIT_FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
toolkit="$2"
wine=/usr/lib/wine/wine64
export WINEPREFIX="${ORVANE_WINE_PREFIX:-$HOME/.cache/orvane/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows-tests: preparing Wine in $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
fi
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
pthread="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")"
# Where the suites find the DLLs, as Windows paths (Z: is the Linux root).
WINEPATH="$(printf 'Z:%s;Z:%s;Z:%s;Z:%s' "$toolkit/qt/bin" "$toolkit/curl/bin" "$runtime" "$pthread" | tr / '\\')"
export WINEPATH
export QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="Z:${toolkit//\//\\}\\qt\\plugins"

results="$build/wine-results"
rm -rf "$results"
mkdir -p "$results"
failed=()
passed=0
for suite in "$build"/tests/tst_*.exe; do
  name="$(basename "$suite" .exe)"
  started=$(date +%s)
  rc=0
  (cd "$build/tests" && timeout 600 "$wine" "$suite" -o "Z:${results//\//\\}\\$name.txt,txt" >/dev/null 2>&1) || rc=$?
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
