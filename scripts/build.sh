#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with "asan"), with
# warnings as errors unless QUILO_WERROR=OFF is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build
flags=(-DQUILO_WERROR="${QUILO_WERROR:-ON}")
if [ "${1:-}" = "asan" ]; then
  dir=build-asan
  flags+=(-DQUILO_SANITIZE=ON -DQUILO_BENCH=OFF)
fi
# Eight jobs at most: the machine is shared.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
echo "$dir"
