#!/usr/bin/env bash
# Builds Orvane for 64-bit Windows with mingw-w64 and packs the program folder
# into build-windows/Orvane-<version>-windows-x86_64.zip; checks that every DLL
# the folder's files import is in the folder or is Windows' own; then runs the
# test suites under Wine, and the folder's program under Wine as a user would.
#
#   bash scripts/windows.sh            the .zip and the suites
#   bash scripts/windows.sh --no-tests the .zip only
set -euo pipefail
cd "$(dirname "$0")/.."
run_tests=1
[ "${1:-}" = "--no-tests" ] && run_tests=0

bash scripts/setup.sh
toolkit="$(bash scripts/windows-toolkit.sh | tail -1)"
export ORVANE_WINDOWS_TOOLKIT="$toolkit"
build=build-windows
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows/program.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DORVANE_RELEASE_FOLDER=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/Orvane-*-windows-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip="$(ls "$build"/Orvane-*-windows-*.zip)"

# The folder as a user unpacks it: every DLL imported is there, or Windows has it.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
folder="$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)"
windows_own='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|ws2_32|msvcrt|imm32|winmm|uxtheme|dwmapi|version|shlwapi|userenv|netapi32|crypt32|bcrypt|secur32|iphlpapi|normaliz|wldap32|setupapi|comdlg32|mpr|wtsapi32|d3d9|d3d11|d3d12|dxgi|d2d1|dwrite|dcomp|authz|ntdll|shcore|comctl32|api-ms-win-.*)[.]dll$'
missing_dlls=0
while IFS= read -r -d '' binary; do
  while read -r dll; do
    lower="$(printf '%s' "$dll" | tr 'A-Z' 'a-z')"
    if [[ "$lower" =~ $windows_own ]]; then continue; fi
    if [ -z "$(find "$folder" "$(dirname "$binary")" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
      echo "windows: ${binary#"$folder"/} imports $dll, which is not in the folder" >&2
      missing_dlls=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$folder" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$missing_dlls" = 0 ] || exit 1
# Every folder qt.conf names is in the folder.
while IFS= read -r named; do
  if [ ! -d "$folder/$named" ]; then
    echo "windows: qt.conf names a folder $named that the folder does not have" >&2
    exit 1
  fi
done < <(tr -d '\r' <"$folder/qt.conf" | sed -n 's/^[A-Za-z]* *= *\([^. ].*\)$/\1/p')
echo "windows: $zip ($(du -h "$zip" | cut -f1)), every import found, every folder qt.conf names there"

[ "$run_tests" = 1 ] || exit 0
# The suites and the journeys each have a display and a Wine of their own,
# and mostly wait on Wine's timers: they run side by side, the suites'
# report kept until the journeys are done.
suites_log="$unpacked/suites.log"
bash scripts/windows-tests.sh "$build" "$toolkit" >"$suites_log" 2>&1 &
suites=$!
journeys_rc=0
echo "windows: the folder under Wine, as a user starts it"
/usr/bin/python3 tests/e2e/wine_journey.py --zip "$zip" --artifacts "$build/wine-journey" || journeys_rc=$?
for dpi in 120 144; do
  [ "$journeys_rc" = 0 ] || break
  echo "windows: the windows at $dpi dpi"
  /usr/bin/python3 tests/e2e/wine_journey.py --zip "$zip" --artifacts "$build/wine-journey-${dpi}dpi" --dpi "$dpi" \
    || journeys_rc=$?
done
suites_rc=0
wait "$suites" || suites_rc=$?
cat "$suites_log"
[ "$suites_rc" = 0 ] && [ "$journeys_rc" = 0 ]
