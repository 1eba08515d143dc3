// Timing helpers of the benchmarks that time our code and a peer's in the
// same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// peer_ms per iteration, and ratio_to_peer: our time over the peer's.
inline void ReportPeer(benchmark::State& state, double ours, double peer) {
    state.counters["peer_ms"] = 1e3 * peer / static_cast<double>(state.iterations());
    state.counters["ratio_to_peer"] = peer > 0 ? ours / peer : 0;
}
} // namespace bench
