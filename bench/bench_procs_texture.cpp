// Texture-reading and solid procedures over frames of batches of 32 samples:
// mip-mapped texture, bumpmap, wood and marble (the frame figure is 307,200
// samples, a 640 x 480 frame: one iteration shades 9,600 batches), granite
// and a cube environment reported beside them. Tables are 256 x 256 images
// made in memory and handed over through the frame's table cache. The time
// includes filling each batch's attributes, a small share of the whole.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

constexpr int32_t kBatch = 32;
constexpr int32_t kFrameBatches = 640 * 480 / kBatch;
constexpr int32_t kLayout =
    0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x400000;

class Scene {
  public:
    // The order matters: addImage needs both the library context and the cache, and the images
    // must be cached under their names before make parses a text that refers to them.
    Scene() {
        if (createLibContext(&context_, nullptr) != 0) std::abort();
        if (newTableCache(&cache_) != 0) std::abort();
        globals_.libContext = context_;
        globals_.frameCache = cache_;
        addImage("image.tga", 256, 256);
        // The image is 384 x 64, room for six square faces of 64 x 64 side by side.
        addImage("cube.tga", 6 * 64, 64);
        ctx_ = newShdrContext(kBatch);
        if (sizeShdrContext(ctx_, kLayout, 0) != 0) std::abort();
        ctx_->renderGlobals = &globals_;
    }
    // The cache is destroyed before the library context, since its tables were created against
    // that context.
    ~Scene() {
        freeShdrContext(ctx_);
        destroyTableCache(cache_);
        destroyLibContext(context_);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The batch of row b of a frame: uv and solid points across the frame.
    void fill(int32_t b) {
        // Twenty batches of 32 make one 640-sample row, so the integer division b / 20 is the row.
        // The last batch, 9,599, lands on row 479.
        const float y = float(b / 20) / 480.0f;
        for (int32_t i = 0; i < kBatch; ++i) {
            // Batch 21, sample 5 gives x = (1 * 32 + 5) / 640, about 0.058, on row 1.
            const float x = float((b % 20) * kBatch + i) / 640.0f;
            ctx_->uv[2 * i] = x;
            ctx_->uv[2 * i + 1] = y;
            // The footprint equals the step in u between neighbouring samples. The same value
            // serves v, although rows lie 1/480 apart.
            ctx_->footprints[2 * i] = ctx_->footprints[2 * i + 1] = 1.0f / 640.0f;
            // The colors array carries the solid points here. They sweep 0 to just under 4 in x
            // and y on the plane z = 0.5.
            float* p = ctx_->colors + 3 * i;
            p[0] = 4.0f * x;
            p[1] = 4.0f * y;
            p[2] = 0.5f;
            float* n = ctx_->normals + 3 * i;
            n[0] = 0.0f;
            n[1] = 0.0f;
            n[2] = -1.0f;
            float* r = ctx_->reflections + 3 * i;
            // The directions are not normalized. x and y stay within 0.5 of zero while z is -1, so
            // -z is the dominant axis for each sample of the frame.
            r[0] = x - 0.5f;
            r[1] = y - 0.5f;
            r[2] = -1.0f;
            ctx_->nDotV[i] = 1.0f;
            float* t1 = ctx_->tangentsU + 3 * i;
            float* t2 = ctx_->tangentsV + 3 * i;
            // The tangents point along x and y, perpendicular to the normal and to each other, and
            // are constant over the frame.
            t1[0] = 1.0f;
            t1[1] = t1[2] = 0.0f;
            t2[1] = 1.0f;
            t2[0] = t2[2] = 0.0f;
        }
    }
    // Unlike a bare descToProc, this also prepares the procedure, so the result is ready for
    // shade. The caller owns one reference and must release it before the Scene goes away.
    Proc* make(const char* text) {
        Proc* proc = nullptr;
        if (descToProc(nullptr, &globals_, text, 0, &proc) != 0) std::abort();
        takeObject(&proc->header);
        if (proc->ops.prepare(proc, 0) != 0) std::abort();
        return proc;
    }
    ShdrContext* ctx() const { return ctx_; }

  private:
    // Creates a w x h RGBA table in memory, fills it and registers it under name, the same string
    // the procedure texts use in name=.
    void addImage(const char* name, int32_t w, int32_t h) {
        Table* t = nullptr;
        if (newTable(&t, &context_->table, TABLE_IN_MEMORY) != 0) std::abort();
        const int32_t resolution[3] = {w, h, 1};
        if (createTable(t, TD_RGBA8, resolution, ORG_2D, nullptr, 0, nullptr) != 0) std::abort();
        // The pattern varies by texel so that neighbouring reads differ. In the 256-wide image, k
        // = 300 is row 1, column 44, and stores red 2100 mod 256 = 52, green 1, blue 44 and alpha
        // 255.
        for (int64_t k = 0; k < int64_t(w) * h; ++k) {
            t->data[4 * k] = uint8_t(k * 7);
            t->data[4 * k + 1] = uint8_t(k / w);
            t->data[4 * k + 2] = uint8_t(k % w);
            t->data[4 * k + 3] = 255;
        }
        if (addCachedTable(cache_, name, nullptr, t) != 0) std::abort();
        // Gives up this function's own hold on the table once the cache has it.
        releaseTable(t);
    }

    LibContext* context_ = nullptr;
    TableCache* cache_ = nullptr;
    RenderGlobals globals_{};
    ShdrContext* ctx_ = nullptr;
};

// Building the scene and preparing the procedure happen before the loop, so they are not timed,
// though the library may call this function several times while it settles the iteration count.
void shadeFrame(benchmark::State& state, const char* text) {
    Scene scene;
    Proc* proc = scene.make(text);
    float* out = scene.ctx()->colorPairs;
    for (auto _ : state) {
        for (int32_t b = 0; b < kFrameBatches; ++b) {
            // The attributes depend on b, so each batch must be filled before it is shaded.
            scene.fill(b);
            proc->ops.shade(proc, scene.ctx(), out, kBatch);
            benchmark::DoNotOptimize(out[0]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameBatches * kBatch);
    // Released here because scene's destructor then tears down the cache and the library context.
    releaseObject(&proc->header);
}

void BM_TextureMipFrame(benchmark::State& state) {
    shadeFrame(state, "texture name=image.tga sampletype=3 repeat=1");
}
void BM_BumpmapFrame(benchmark::State& state) {
    shadeFrame(state, "bumpmap name=image.tga repeat=1");
}
void BM_WoodFrame(benchmark::State& state) {
    shadeFrame(state, "wood");
}
void BM_MarbleFrame(benchmark::State& state) {
    shadeFrame(state, "marble");
}
void BM_GraniteFrame(benchmark::State& state) {
    shadeFrame(state, "granite");
}
void BM_EnvironmentCubeFrame(benchmark::State& state) {
    shadeFrame(state, "environment name=cube.tga type=2 localMap=1");
}

} // namespace

BENCHMARK(BM_TextureMipFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BumpmapFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WoodFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarbleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraniteFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvironmentCubeFrame)->Unit(benchmark::kMillisecond);
