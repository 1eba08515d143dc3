// What the combining procedures share: the colour protocol of a procedure
// without a colour of its own, the geometry guard that keeps one side's
// perturbed normals from the other side and from the caller, and the
// per-sample mix of two colour pairs.
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcBlock.h"

// Request 1 and 2: the given colour, else white; 3: NO_INTRINSIC_COLOR.
ZvStatus combinerGetColor(const float shadowColor[8], const float lineColor[8], float out[8],
                          int32_t request);

// The same for a procedure whose private block holds the two colours.
template <typename Block>
ZvStatus combinerGetColorOf(Proc* proc, float colors[8], int32_t request) {
    const Block& b = block<Block>(proc);
    return combinerGetColor(b.shadowColor, b.lineColor, colors, request);
}

// Copies of the batch's normals, second directions and scalars, taken when
// the combiner's needs hold tangent pairs (only normal-perturbing sides ask
// for them) and put back by restore; freed with the guard.
class GeometryGuard {
  public:
    GeometryGuard(const Proc* proc, ShdrContext* ctx);
    ~GeometryGuard();
    GeometryGuard(const GeometryGuard&) = delete;
    GeometryGuard& operator=(const GeometryGuard&) = delete;
    // NO_MEMORY when a copy could not be made (the others are then freed).
    ZvStatus status() const { return status_; }
    void restore() const;

  private:
    ShdrContext* ctx_ = nullptr;
    float* normals_ = nullptr;
    float* reflections_ = nullptr;
    float* scalars_ = nullptr;
    ZvStatus status_ = 0;
};

// out = (1 - w) x a + w x b on all eight components.
inline void mixPairs(const float* a, const float* b, float w, float* out) {
    for (int k = 0; k < 8; ++k)
        out[k] = (1.0f - w) * a[k] + w * b[k];
}

// The pair a weight picks: a at 0 or below, b at 1 or above, else the mix.
inline void blendPairs(const float* a, const float* b, float w, float* out) {
    if (w >= 1.0f)
        std::memcpy(out, b, 8 * sizeof(float));
    else if (w <= 0.0f)
        std::memcpy(out, a, 8 * sizeof(float));
    else
        mixPairs(a, b, w, out);
}
