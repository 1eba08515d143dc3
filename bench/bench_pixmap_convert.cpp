// Pixmap row conversion: building the inverse colour map once per palette
// mapping, and converting rows by each family of conversion types.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/InverseColorMap.h"
#include "image/cPixmap.h"

namespace {

constexpr int kWidth = 640;

std::vector<uint8_t> GradientRow() {
    std::vector<uint8_t> row(size_t(kWidth) * 4);
    for (int x = 0; x < kWidth; ++x) {
        row[4 * x] = uint8_t(x);
        row[4 * x + 1] = uint8_t(x * 3);
        row[4 * x + 2] = uint8_t(255 - x);
        row[4 * x + 3] = 255;
    }
    return row;
}

void BM_InverseColorMapBuild(benchmark::State& state) {
    cPixmap cube(0, 8, 1, 1, 0);
    for (auto _ : state) {
        InverseColorMap map(cube.GetPalette(), 256);
        benchmark::DoNotOptimize(map.Lookup(10, 20, 30));
    }
}
BENCHMARK(BM_InverseColorMapBuild)->Unit(benchmark::kMillisecond);

// Rows per second of a single-row destination, the render bridge's case.
void BM_ConvertRow(benchmark::State& state) {
    const int type = int(state.range(0));
    const int bits = int(state.range(1));
    cPixmap dest(0, bits, kWidth, 1 << 20, 0);
    const std::vector<uint8_t> row = GradientRow();
    dest.BeginConvert(type, 0);
    int n = 0;
    for (auto _ : state) {
        if (n == (1 << 20)) {
            dest.EndConvert();
            dest.BeginConvert(type, 0);
            n = 0;
        }
        dest.ConvertRow(row.data());
        ++n;
    }
    dest.EndConvert();
    state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_ConvertRow)
    ->ArgNames({"type", "bits"})
    ->Args({3, 24})
    ->Args({3, 16})
    ->Args({1, 8})
    ->Args({4, 8})
    ->Args({6, 8})
    ->Args({1, 1});

} // namespace
