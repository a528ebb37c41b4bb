#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb and openbox:
# the main window, the alarm panel, the new-event window, an input box, the
# download window during a download, the error box and the lock.
#   scripts/screenshots.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# The system Python has the accessibility bindings the driver reads through.
/usr/bin/python3 scripts/screenshots.py "$build/src/app/Orvane" docs
