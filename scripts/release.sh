#!/usr/bin/env bash
# Builds Orvane for release and packs the portable program folder into
#   build-release/Orvane-<version>-linux-<arch>.tar.gz
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Compiled as the plain build is (its objects are reused where ccache keeps
# them); the folder's binaries are stripped of their debugging information.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_RELEASE_FOLDER=ON >/dev/null
cmake --build build-release --target Orvane orvane_net orvane_sound orvane-lock -j "$(nproc)"
(cd build-release && cpack -G TGZ)
ls -l build-release/Orvane-*.tar.gz
