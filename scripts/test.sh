#!/usr/bin/env bash
# Builds everything and runs every test ("asan": in the sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh "$@")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))"
