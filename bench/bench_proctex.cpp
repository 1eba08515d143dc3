// Nanoseconds per sample of each procedural texture with its default
// parameters, over a sweep of texture coordinates and vectors.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "hqrender/ProcTextureTable.h"
#include "renderer/procs/UserSample.h"

namespace {

void BM_ProcTexture(benchmark::State& state) {
    const ProcTextureEntry& e = kProcTextures[static_cast<size_t>(state.range(0))];
    void* data = nullptr;
    // The empty text selects the default parameters. On failure the function returns before data
    // is evaluated or freed.
    if (e.create("", &data) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    UserSample s{};
    s.normal[2] = 1.0f;
    s.tangent1[0] = 1.0f;
    s.tangent2[1] = 1.0f;
    float t = 0.0f;
    for (auto _ : state) {
        // A sweep from 0 to 4 takes about 5,470 samples, then starts again.
        t += 0.000731f;
        if (t > 4.0f) t = 0.0f;
        s.uv[0] = t;
        s.uv[1] = 0.37f * t;
        s.vector[0] = t;
        s.vector[1] = 0.5f * t;
        s.vector[2] = 0.25f * t;
        // evaluate receives a writable sample, so the normal is restored each time and changes
        // cannot build up.
        s.normal[0] = 0.0f;
        s.normal[1] = 0.0f;
        s.normal[2] = 1.0f;
        e.evaluate(data, &s);
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel(e.name);
    e.free(data);
}

// DenseRange includes its upper end, hence the - 1.
BENCHMARK(BM_ProcTexture)->DenseRange(0, static_cast<int>(kProcTextureCount) - 1);

} // namespace
