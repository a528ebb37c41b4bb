#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb and openbox.
#   scripts/screenshots.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$PWD/docs
work=$(mktemp -d)
WITH_WM=1 source scripts/xsession.sh
cleanup() { kill "${app:-}" 2>/dev/null || true; xsession_stop; rm -rf "$work"; }
trap cleanup EXIT
export LC_ALL=pt_BR.UTF-8

cp "$build/src/app/Orvane" "$work/"
"$work/Orvane" >/dev/null 2>&1 &
app=$!
main=$(xdotool search --sync --onlyvisible --name "Orvane Utilies" | head -1)
sleep 1
import -window "$main" -frame "$out/main-window.png"
echo "screenshots in $out"
