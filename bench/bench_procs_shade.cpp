// Shading batches of 32 samples through the colour surfaces under 0 to 2
// lights (an ambient and an infinite light). The frame figure is 307,200
// samples, a 640 x 480 frame: one iteration shades 9,600 batches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

namespace {

constexpr int32_t kBatch = 32;
constexpr int32_t kFrameBatches = 640 * 480 / kBatch;

// A library context, a batch facing the camera with varied normals, and the
// two lights evaluated once as a light list does it.
class Scene {
  public:
    // lightCount must be 0 to 2, the size of texts, lights_ and lightProcs_. The batch attributes
    // are filled before the lights are evaluated, because lightDir and shade are handed ctx_, and
    // the lights are attached to the context last.
    explicit Scene(int32_t lightCount) {
        if (createLibContext(&context_, nullptr) != 0) std::abort();
        globals_.libContext = context_;
        ctx_ = newShdrContext(kBatch);
        if (sizeShdrContext(ctx_, 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x400000, 0) != 0)
            std::abort();
        ctx_->renderGlobals = &globals_;
        for (int32_t i = 0; i < kBatch; ++i) {
            // The angle runs from 0 to 0.04 * 31 = 1.24 radians, turning a unit normal in the xz
            // plane away from -z. nDotV therefore falls from 1 to about 0.32 and stays positive
            // across the batch.
            const float a = 0.04f * float(i);
            float* n = ctx_->normals + 3 * i;
            n[0] = std::sin(a);
            n[1] = 0.0f;
            n[2] = -std::cos(a);
            float* r = ctx_->reflections + 3 * i;
            r[0] = -n[0];
            r[1] = 0.3f;
            r[2] = -n[2];
            ctx_->nDotV[i] = std::cos(a);
            float* p = ctx_->positions + 3 * i;
            p[0] = float(i);
            p[1] = 0.0f;
            p[2] = 500.0f;
        }
        // lights_ has no initializer, so this zeroes entries that lightCount leaves out and the
        // dirs of the ambient light, which are not written below.
        std::memset(lights_, 0, sizeof lights_);
        const char* texts[2] = {"ambient color=0.2,0.2,0.2", "infinite direction=0.3,0.5,-1"};
        for (int32_t k = 0; k < lightCount; ++k) {
            Proc* p = make(texts[k]);
            lightProcs_[k] = p;
            p->ops.prepare(p, 0);
            lights_[k].proc = p;
            // Index 0 is the ambient light, which has no direction. Only index 1 gets its dirs
            // filled.
            lights_[k].flags = k == 0 ? LIGHT_NO_DIRECTION : 0;
            if (k == 1) p->ops.lightDir(p, ctx_, lights_[k].dirs, kBatch);
            // The light colours are computed once here, so the timed loop in shadeFrame calls only
            // the surface's shade on ready light results.
            p->ops.shade(p, ctx_, lights_[k].colors, kBatch);
        }
        ctx_->lights = lights_;
        ctx_->lightCount = static_cast<int16_t>(lightCount);
    }
    ~Scene() {
        // The lights are released while the library context they were created against still
        // exists. Slots that were not used are null and skipped.
        for (Proc* p : lightProcs_)
            if (p != nullptr) releaseObject(&p->header);
        freeShdrContext(ctx_);
        destroyLibContext(context_);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Returns a procedure with a reference taken for the caller, who must give it back with
    // releaseObject. It is not prepared yet: the constructor calls prepare on lights, and
    // shadeFrame calls initShadTree on the surface.
    Proc* make(const char* text) {
        Proc* proc = nullptr;
        if (descToProc(nullptr, &globals_, text, 0, &proc) != 0) std::abort();
        takeObject(&proc->header);
        return proc;
    }
    ShdrContext* ctx() const { return ctx_; }

  private:
    LibContext* context_ = nullptr;
    RenderGlobals globals_{};
    ShdrContext* ctx_ = nullptr;
    LightEntry lights_[2];
    Proc* lightProcs_[2] = {nullptr, nullptr};
};

// One frame of batches of one surface under the given number of lights.
void shadeFrame(benchmark::State& state, const char* text) {
    Scene scene(static_cast<int32_t>(state.range(0)));
    Proc* proc = scene.make(text);
    // This runs after the scene has attached its lights to the context and before the first shade
    // call, outside the timed loop.
    if (initShadTree(proc, scene.ctx(), 0) != 0) std::abort();
    float* out = scene.ctx()->colorPairs;
    for (auto _ : state) {
        for (int32_t b = 0; b < kFrameBatches; ++b) {
            proc->ops.shade(proc, scene.ctx(), out, kBatch);
            benchmark::DoNotOptimize(out[0]);
        }
        benchmark::ClobberMemory();
    }
    // Items are samples, so the reported rate is samples per second, with 9,600 * 32 = 307,200
    // samples to an iteration.
    state.SetItemsProcessed(state.iterations() * kFrameBatches * kBatch);
    // The surface goes before scene, whose destructor at the end of this function destroys the
    // library context.
    releaseObject(&proc->header);
}

void BM_PhongFrame(benchmark::State& state) {
    shadeFrame(state, "phong");
}
void BM_DiffuseFrame(benchmark::State& state) {
    shadeFrame(state, "diffuse");
}
void BM_MetalFrame(benchmark::State& state) {
    shadeFrame(state, "metal");
}
void BM_FlatFrame(benchmark::State& state) {
    shadeFrame(state, "flat");
}

} // namespace

// DenseRange includes both ends, giving runs with 0, 1 and 2 lights. A larger upper end would
// overrun the two-entry arrays in Scene.
BENCHMARK(BM_PhongFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffuseFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetalFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatFrame)->Arg(0)->Unit(benchmark::kMillisecond);
