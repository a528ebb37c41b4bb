#!/usr/bin/env bash
# Sets everything up, builds Orvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
exe=build/src/app/Orvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting Orvane on a virtual display (xvfb-run)"
  exec xvfb-run -a -s "-screen 0 1366x768x24" "$exe"
fi
exec "$exe"
