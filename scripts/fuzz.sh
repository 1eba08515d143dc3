#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while
# (seconds per target as the first argument, 60 by default), each starting
# from its corpus of earlier runs and the seed inputs in fuzz/seeds/.
# What a target finds (crash, leak and timeout inputs) goes to
# build-fuzz/crashes/<target>/, which the repository ignores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh fuzz
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILO_FUZZ=ON -DQUILO_TESTS=OFF \
  -DQUILO_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
cmake --build build-fuzz -j8 --target $targets >&2
# Every target runs even when an earlier one finds something; the script
# fails at the end, naming them.
failed=()
# Targets whose readers take only files write each input into a private
# folder: in memory where the machine has a memory file system.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
for target in build-fuzz/bin/fuzz_*; do
  name=$(basename "$target")
  corpus="$PWD/build-fuzz/corpus/$name"
  crashes="$PWD/build-fuzz/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}" ||
    failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that found something (inputs in build-fuzz/crashes/): ${failed[*]}" >&2
  exit 1
fi
