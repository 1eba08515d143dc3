// Generated surfaces timed against peers in the same run.
// - BM_SphereUpdate/6 and /7: the welded sphere's Update at levels 6 and 7
//   (8,192 and 32,768 triangles). The peer produces the level's corners
//   (98,304 at level 7) as a plain array with the sphere's own generator and
//   remaps them with meshoptimizer's meshopt_generateVertexRemap;
//   ratio_to_peer is our time over the peer's.
// - BM_SphereLevelScaling: levels 6 and 7 in one iteration; level7_over_6 is
//   the time of level 7 over that of level 6.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/PeerTiming.h"
#include "core/Vector3.h"
#include "geometry/cSphere.h"

#ifdef QUILO_BENCH_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {
using bench::Clock;
using bench::Seconds;
const auto Report = bench::ReportPeer;

// The peer: the level's corners as plain floats, then their remap.
double PeerSeconds(const cSphere& sphere) {
    const auto t0 = Clock::now();
    const std::vector<Vector3> corners = sphere.GenerateCorners();
#ifdef QUILO_BENCH_MESHOPT
    std::vector<unsigned int> remap(corners.size());
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(),
                                                      corners.data(), corners.size(), 12);
    benchmark::DoNotOptimize(unique);
#endif
    benchmark::DoNotOptimize(corners.data());
    return Seconds(t0, Clock::now());
}

void BM_SphereUpdate(benchmark::State& state) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    sphere.SetLevel(static_cast<uint32_t>(state.range(0)));
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sphere.Update();
        const auto t1 = Clock::now();
        ours += Seconds(t0, t1);
        if (sphere.GetVertexCount() < 6) std::abort();
        peer += PeerSeconds(sphere);
        state.SetIterationTime(Seconds(t0, t1));
    }
    Report(state, ours, peer);
}
BENCHMARK(BM_SphereUpdate)->Arg(6)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SphereLevelScaling(benchmark::State& state) {
    cSphere six(Vector3(1.0f, 1.0f, 1.0f)), seven(Vector3(1.0f, 1.0f, 1.0f));
    six.SetLevel(6);
    seven.SetLevel(7);
    double t6 = 0, t7 = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        six.Update();
        const auto t1 = Clock::now();
        seven.Update();
        const auto t2 = Clock::now();
        t6 += Seconds(t0, t1);
        t7 += Seconds(t1, t2);
    }
    state.counters["level7_over_6"] = t6 > 0 ? t7 / t6 : 0;
}
BENCHMARK(BM_SphereLevelScaling)->Unit(benchmark::kMillisecond);

} // namespace
