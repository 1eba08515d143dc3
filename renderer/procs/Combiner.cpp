// The shared parts of the combining procedures.
#include "renderer/procs/Combiner.h"

#include <cstring>

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ProcMemory.h"

namespace {

// Answers colour requests for combining procedures and saves the batch geometry around the sides
// they run. The guard copies on construction, restore writes the copies back, and the destructor
// frees them. A caller should check status first, since a failed guard restores nothing.
constexpr int32_t NEEDS_TANGENTS = 0x80000;

// A copy of n floats, or null (failed set when the source exists).
float* copyOf(const float* source, int32_t n, bool* failed) {
    // A missing source is no failure; putBack later skips the same array.
    if (source == nullptr) return nullptr;
    auto* copy = static_cast<float*>(procAlloc(sizeof(float) * size_t(n)));
    if (copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, source, sizeof(float) * size_t(n));
    return copy;
}

void putBack(float* to, const float* from, int32_t n) {
    if (to != nullptr && from != nullptr) std::memcpy(to, from, sizeof(float) * size_t(n));
}

} // namespace

ZvStatus combinerGetColor(const float shadowColor[8], const float lineColor[8], float out[8],
                          int32_t request) {
    const float* given = request == PROC_COLOR_SHADOW ? shadowColor
                         : request == PROC_COLOR_LINE ? lineColor
                                                      : nullptr;
    if (request == PROC_COLOR_INTRINSIC) return NO_INTRINSIC_COLOR;
    // An unknown request succeeds and leaves out unwritten.
    if (given == nullptr) return 0;
    if (given[0] != -1.0f) {
        std::memcpy(out, given, 8 * sizeof(float));
        return 0;
    }
    for (int k = 0; k < 8; ++k)
        out[k] = 1.0f;
    return 0;
}

GeometryGuard::GeometryGuard(const Proc* proc, ShdrContext* ctx) {
    // ctx_ stays null here, which turns restore into a no-op.
    if ((proc->needs & NEEDS_TANGENTS) == 0 || ctx == nullptr) return;
    ctx_ = ctx;
    // The full capacity is copied, not just the samples in use; restore reads it again, so it must
    // not change in between.
    const int32_t n = ctx->capacity;
    bool failed = false;
    normals_ = copyOf(ctx->normals, 3 * n, &failed);
    reflections_ = copyOf(ctx->reflections, 3 * n, &failed);
    scalars_ = copyOf(ctx->nDotV, n, &failed);
    if (failed) {
        status_ = NO_MEMORY;
        // Keeps restore from putting back a partial set of copies.
        ctx_ = nullptr;
    }
}

GeometryGuard::~GeometryGuard() {
    procFree(normals_);
    procFree(reflections_);
    procFree(scalars_);
}

// The copies survive a restore, so it can be called again after each side.
void GeometryGuard::restore() const {
    if (ctx_ == nullptr) return;
    const int32_t n = ctx_->capacity;
    putBack(ctx_->normals, normals_, 3 * n);
    putBack(ctx_->reflections, reflections_, 3 * n);
    putBack(ctx_->nDotV, scalars_, n);
}
