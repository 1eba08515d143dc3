#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with "asan" first):
# every target, or only the targets named after it, with warnings as errors
# unless QUILO_WERROR=OFF is set. The build talks on standard error; standard
# output is only the build folder's name.
#   bash scripts/build.sh [asan] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build
flags=(-DQUILO_WERROR="${QUILO_WERROR:-ON}")
if [ "${1:-}" = "asan" ]; then
  shift
  dir=build-asan
  flags+=(-DQUILO_SANITIZE=ON -DQUILO_BENCH=OFF)
fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
# Eight jobs at most: the machine is shared.
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >&2
cmake --build "$dir" -j "$jobs" "${targets[@]}" >&2
echo "$dir"
