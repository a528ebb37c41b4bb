#!/usr/bin/env bash
# Sets everything up, builds Orvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
exe=build/src/app/Orvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting Orvane on a virtual display with openbox"
  exec /usr/bin/python3 tests/e2e/driver.py --wm -- "$exe"
fi
exec "$exe"
