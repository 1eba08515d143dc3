// Surfaces built by turning, sweeping and tessellating, timed at two sizes
// whose vertex counts differ by two, to show the work grows linearly.
// - BM_SweepUpdate/480 and /960: a 64-point closed profile swept along a
//   200-point helix; double_over_single is the 960-step time over the 480.
// - BM_SORUpdate/32 and /64: a 1,000-point profile turned in 32 and 64
//   segments; double_over_single likewise.
// - BM_PatchTessellations: 10,000 full tessellations of a bicubic patch at
//   4 x 4 segments, and (/2) 20,000, for the same ratio.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "core/cVertArray.h"
#include "geometry/cMesh.h"
#include "geometry/cPatch.h"
#include "geometry/cSOR.h"
#include "geometry/cSweep.h"

namespace {
// Thread CPU time, so the ratios hold on a loaded machine.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr double kPi = 3.14159265358979;

// Seconds per iteration of each size, to report the ratio at the larger.
std::map<std::string, std::map<int64_t, double>> gTimes;

void ReportScaling(benchmark::State& state, const char* name, double seconds) {
    auto& sizes = gTimes[name];
    sizes[state.range(0)] = seconds / static_cast<double>(state.iterations());
    if (sizes.size() == 2)
        state.counters["double_over_single"] = sizes.rbegin()->second / sizes.begin()->second;
}

std::unique_ptr<cSweep> HelixSweep(int steps) {
    auto sweep = std::make_unique<cSweep>(steps);
    cVertArray* profile = sweep->GetProfile();
    profile->SetSize(65);
    for (int i = 0; i <= 64; ++i) {
        const double a = 2 * kPi * (i % 64) / 64;
        profile->SetValue(0, i, static_cast<float>(0.2 * std::cos(a)));
        profile->SetValue(1, i, static_cast<float>(0.2 * std::sin(a)));
    }
    cVertArray* path = sweep->GetPath();
    path->SetSize(200);
    for (int i = 0; i < 200; ++i) {
        const double a = 0.1 * i;
        path->SetPoint(i, Vector3(3 * std::cos(a), 0.05 * i, 3 * std::sin(a)));
    }
    return sweep;
}

void BM_SweepUpdate(benchmark::State& state) {
    auto sweep = HelixSweep(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const double t0 = Now();
        sweep->Update();
        total += Now() - t0;
        if (sweep->GetVertexCount() == 0) std::abort();
    }
    state.counters["vertices"] = sweep->GetVertexCount();
    ReportScaling(state, "sweep", total);
}
BENCHMARK(BM_SweepUpdate)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond);

void BM_SORUpdate(benchmark::State& state) {
    float turn = 6.2831855f;
    int bits = 0;
    std::memcpy(&bits, &turn, sizeof bits);
    cSOR sor(static_cast<int>(state.range(0)), bits);
    cVertArray* profile = sor.GetProfile();
    profile->SetSize(1000);
    for (int i = 0; i < 1000; ++i) {
        const double a = kPi * i / 999 - kPi / 2;
        profile->SetValue(0, i, static_cast<float>(i == 0 || i == 999 ? 0.0 : std::cos(a)));
        profile->SetValue(1, i, static_cast<float>(std::sin(a)));
    }
    double total = 0;
    for (auto _ : state) {
        const double t0 = Now();
        sor.Update();
        total += Now() - t0;
        if (sor.GetVertexCount() == 0) std::abort();
    }
    state.counters["vertices"] = sor.GetVertexCount();
    ReportScaling(state, "sor", total);
}
BENCHMARK(BM_SORUpdate)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_PatchTessellations(benchmark::State& state) {
    cPatch patch(4, 4);
    Vector3 points[kPatchPoints];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            points[4 * r + c] =
                Vector3(float(c), float(r), (r == 1 || r == 2) && (c == 1 || c == 2) ? 1.0f : 0.0f);
    patch.SetControlPoints(points);
    patch.Update();
    cMesh mesh(2 | 8 | 16, 2, 0, 25, 32);
    mesh.SetVerticesPerFace(3);
    const int64_t count = 10000 * state.range(0);
    double total = 0;
    for (auto _ : state) {
        const double t0 = Now();
        for (int64_t i = 0; i < count; ++i) {
            int vertices = 0, faces = 0;
            patch.Tessellate(mesh, vertices, faces, 1, 0);
            benchmark::DoNotOptimize(vertices);
        }
        total += Now() - t0;
    }
    ReportScaling(state, "patch", total);
}
BENCHMARK(BM_PatchTessellations)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
