#!/usr/bin/env bash
# Keeps the C++ sources in the look of the root .clang-format.
#
#   bash scripts/format.sh          rewrites every file that strays
#   bash scripts/format.sh --check  names them and fails, changing nothing
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run -Werror)
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 "${mode[@]}"
