// Paths of 100,000 and 1,000,000 points flattened, turned into control-point
// chains and measured: straight outlines, curves, and outlines where every
// point repeats (merged and dropped in one pass).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/cQLOfltarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cPath.h"

namespace {

// The numeric values travel as benchmark arguments and come back through state.range(1), so they
// select the outline built for each run.
enum Shape { kLines = 0, kCurves = 1, kRepeats = 2 };

// A closed outline around a circle; curves come in threes after the first point.
std::unique_ptr<cPath> MakeOutline(int n, int shape) {
    auto path = std::make_unique<cPath>(1);
    cVertArray* points = path->GetPoints();
    cQLOwordarray* kinds = path->GetKinds();
    points->SetSize(n);
    kinds->SetSize(n);
    for (int i = 0; i < n; ++i) {
        // Repeats halve the index, so neighbours share a point: with n = 8 the steps run
        // 0,0,1,1,2,2,3,3 and the angles stop at 135 degrees instead of going round the circle.
        const int step = shape == kRepeats ? i / 2 : i;
        const float a = 6.2831853f * static_cast<float>(step) / static_cast<float>(n);
        points->SetValue(0, i, 100.0f * std::cos(a));
        points->SetValue(1, i, 100.0f * std::sin(a));
        uint16_t kind = shape == kCurves ? PATH_CURVE : PATH_LINE;
        if (i == 0) kind = shape == kCurves ? PATH_MOVE_CURVE : PATH_MOVE_LINE;
        kinds->SetAt(i, &kind);
    }
    path->SetClosed(1);
    path->SetCurveSegments(shape == kCurves ? 2 : 4);
    return path;
}

// Service 0 flattens, 1 builds the control-point chain and 2 measures it.
void Run(benchmark::State& state, int service) {
    const int n = static_cast<int>(state.range(0));
    const auto path = MakeOutline(n, static_cast<int>(state.range(1)));
    cVertArray out(2, 0);
    cVertArray chain(2, 0);
    // Built once before the timed loop, so service 2 is timed on measuring alone.
    path->GetCubicControlPoints(&chain, nullptr);
    cQLOfltarray lengths(1);
    for (auto _ : state) {
        if (service == 0) path->Flatten(&out, nullptr);
        if (service == 1) path->GetCubicControlPoints(&out, nullptr);
        if (service == 2) benchmark::DoNotOptimize(path->MeasureCurves(&chain, &lengths));
        benchmark::ClobberMemory();
    }
    // Counts input points, repeats included, whatever number the service outputs.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Flatten(benchmark::State& state) {
    Run(state, 0);
}
void BM_Chain(benchmark::State& state) {
    Run(state, 1);
}
void BM_Measure(benchmark::State& state) {
    Run(state, 2);
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Both sizes are one more than a multiple of three (100,000 = 1 + 3 * 33,333), so curve
    // outlines end on a whole group of three. The order {n, shape} must match the range indices
    // read in Run.
    for (int shape : {kLines, kCurves, kRepeats})
        for (int n : {100000, 1000000})
            b->Args({n, shape});
    b->ArgNames({"points", "shape"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Flatten)->Apply(Sizes);
BENCHMARK(BM_Chain)->Apply(Sizes);
BENCHMARK(BM_Measure)->Apply(Sizes);
