#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb and openbox.
#   scripts/screenshots.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$PWD/docs
work=$(mktemp -d)
cleanup() { kill "${app:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 >/dev/null 2>&1 &
xvfb=$!
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")" LC_ALL=pt_BR.UTF-8
openbox >/dev/null 2>&1 &
wm=$!

cp "$build/src/app/Orvane" "$work/"
"$work/Orvane" >/dev/null 2>&1 &
app=$!
main=$(xdotool search --sync --onlyvisible --name "Orvane Utilies" | head -1)
sleep 1
import -window "$main" -frame "$out/main-window.png"
echo "screenshots in $out"
