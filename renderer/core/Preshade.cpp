// Per-sample records from layout vertices.
#include "renderer/core/Preshade.h"

#include <cmath>
#include <cstring>

#include "renderer/core/VertexLayout.h"
#include "renderer/system/ZbVector.h"

namespace {

// The attributes a record can hold after its position.
constexpr int32_t kRecordAttributes =
    VAR_NORMAL | VAR_REFLECT | VAR_NDOTV | VAR_UV | VAR_COLOR | VAR_TANGENTS | VAR_FOURVEC;

// Components this close to zero count as zero in the view vector.
constexpr float kViewEpsilon = 1e-15f;

// The unit vector from the point towards the eye.
void viewVector(const float* position, int32_t projection, float* view) {
    if (projection != PROJ_PERSPECTIVE) {
        view[0] = 0.0f;
        view[1] = 0.0f;
        view[2] = -1.0f;
        return;
    }
    float v[3];
    for (int32_t i = 0; i < 3; ++i)
        v[i] = std::fabs(position[i]) <= kViewEpsilon ? 0.0f : -position[i];
    vecNormalize(v, view);
}

// Copies n floats from the vertex when the layout has them; zeros otherwise.
void copyOrZero(const float*& in, float*& out, int32_t n, bool present, bool needed) {
    if (needed) {
        if (present)
            std::memcpy(out, in, static_cast<size_t>(n) * sizeof(float));
        else
            std::memset(out, 0, static_cast<size_t>(n) * sizeof(float));
        out += n;
    }
    if (present) in += n;
}

} // namespace

void preshade(const float* vertex, float* record, int32_t needs, int32_t floatsPerVertex,
              int32_t layout, int32_t projection) {
    // Without record attributes (the depth renderer's case) a record is the
    // position and the vertex's extras.
    if ((needs & kRecordAttributes) == 0) {
        std::memcpy(record, vertex, 3 * sizeof(float));
        const int32_t own = cntPLVrtVars(layout);
        if (floatsPerVertex > own)
            std::memcpy(record + 3, vertex + own,
                        static_cast<size_t>(floatsPerVertex - own) * sizeof(float));
        return;
    }
    const float* in = vertex;
    float* out = record;
    std::memcpy(out, in, 3 * sizeof(float));
    in += 3;
    out += 3;

    float normal[3] = {0.0f, 0.0f, 0.0f};
    if (layout & PL_NORMAL) std::memcpy(normal, in, sizeof(normal));
    copyOrZero(in, out, 3, (layout & PL_NORMAL) != 0, (needs & VAR_NORMAL) != 0);

    if (needs & (VAR_REFLECT | VAR_NDOTV)) {
        float view[3];
        viewVector(vertex, projection, view);
        const float d = vecDot(normal, view);
        if (needs & VAR_REFLECT) {
            for (int32_t i = 0; i < 3; ++i)
                out[i] = d > 0.0f ? 2.0f * d * normal[i] - view[i] : -view[i];
            out += 3;
        }
        if (needs & VAR_NDOTV) *out++ = d;
    }

    copyOrZero(in, out, 2, (layout & PL_UV) != 0, (needs & VAR_UV) != 0);
    copyOrZero(in, out, 3, (layout & PL_COLOR) != 0, (needs & VAR_COLOR) != 0);
    copyOrZero(in, out, 6, (layout & PL_TANGENTS) != 0, (needs & VAR_TANGENTS) != 0);
    copyOrZero(in, out, 4, (layout & PL_FOURVEC) != 0, (needs & VAR_FOURVEC) != 0);

    // The vertex's own attributes have been passed over, so what is left of
    // it are its extras.
    const int32_t extras = floatsPerVertex - static_cast<int32_t>(in - vertex);
    if (extras > 0) std::memcpy(out, in, static_cast<size_t>(extras) * sizeof(float));
}
