#!/usr/bin/env bash
# The real-time engine's threads under the thread sanitizer, in build-tsan/:
# the engine tests, then its benchmark and the llvmpipe comparison (when
# built) for a few frames. Fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build-tsan -G Ninja -DQUILO_SANITIZE_THREAD=ON >/dev/null
targets=(test_rwl bench_rwl_render)
if cmake --build build-tsan --target help | grep bench_compare_llvmpipe >/dev/null; then
  targets+=(bench_compare_llvmpipe)
fi
cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
build-tsan/bin/test_rwl
build-tsan/bin/bench_rwl_render --benchmark_min_time=0.5
if [ -x build-tsan/bin/bench_compare_llvmpipe ]; then
  # A scene of small triangles and one of large ones, three frames each, the
  # engine's second column on four threads whatever they measure; llvmpipe's
  # own code is not instrumented.
  RWL_BENCH_THREADS=4 build-tsan/bin/bench_compare_llvmpipe 3 "" 14
fi
