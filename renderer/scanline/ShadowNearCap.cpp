// Near-plane caps of shadow volumes.
#include "renderer/scanline/ShadowNearCap.h"

#include <cmath>
#include <cstring>

#include "renderer/system/ZbMemory.h"

namespace {

constexpr int32_t kOnStack = 64; // clipped vertices held without allocating

struct Clipped {
    float p[3];
    float l[3];
};

struct Pass {
    PointLightDirection direction;
    void* data;
    float n;
    float h;
    bool forward;
    bool kept(float z) const { return forward ? z < n : z > n; }
    bool carried(const float* l) const { return forward ? l[2] < 0.0f : l[2] > 0.0f; }
};

// Room for clipped vertices beyond the stack's, freed on leaving.
struct ClippedBuffer {
    explicit ClippedBuffer(int32_t n)
        : items(n > 0 ? static_cast<Clipped*>(allocBytes(sizeof(Clipped) * size_t(n))) : nullptr) {}
    ~ClippedBuffer() {
        if (items != nullptr) freeBytes(items);
    }
    ClippedBuffer(const ClippedBuffer&) = delete;
    ClippedBuffer& operator=(const ClippedBuffer&) = delete;
    Clipped* items;
};

// Where the volume's side between a carried vertex A and an uncarried one
// B leaves the scene square on the plane: the edge is halved towards the
// point where the light direction turns parallel to the plane, and each
// carried midpoint's projection is kept, until one lies outside the square
// in both coordinates. Only carried points are projected: an uncarried
// one would be carried towards the light, to the far side of the cap, and
// fold it over.
ZvStatus bisectToPlane(const Pass& pass, Clipped a, Clipped b, float* out) {
    projectToPlane(a.p, a.l, pass.n, out);
    for (int i = 0; i < 64; ++i) {
        Clipped m{};
        for (int k = 0; k < 3; ++k)
            m.p[k] = 0.5f * (a.p[k] + b.p[k]);
        const ZvStatus status = pass.direction(pass.data, m.p, m.l);
        if (status != 0) return status;
        if (!pass.carried(m.l)) {
            b = m;
            continue;
        }
        projectToPlane(m.p, m.l, pass.n, out);
        if (std::fabs(out[0]) > pass.h && std::fabs(out[1]) > pass.h) break;
        a = m;
    }
    return 0;
}

} // namespace

void projectToPlane(const float* p, const float* l, float nearZ, float* out) {
    const float t = l[2] != 0.0f ? (p[2] - nearZ) / l[2] : -1e15f;
    out[0] = p[0] - t * l[0];
    out[1] = p[1] - t * l[1];
    out[2] = nearZ;
}

ZvStatus nearPlaneCap(const float* positions, int32_t count, PointLightDirection direction,
                      void* data, float nearZ, float h, bool forward, float* out, int32_t room,
                      int32_t* made, float* normal) {
    *made = 0;
    normal[0] = normal[1] = normal[2] = 0.0f;
    if (count < 3) return 0;
    if (count > 0x3FFFFFFF / int32_t(sizeof(Clipped))) return NO_MEMORY;
    const Pass pass{direction, data, nearZ, h, forward};
    // The polygon's part on the kept side, crossing points included: at
    // most two vertices for each of the polygon's.
    Clipped onStack[kOnStack];
    ClippedBuffer heap(2 * count > kOnStack ? 2 * count : 0);
    if (2 * count > kOnStack && heap.items == nullptr) return NO_MEMORY;
    Clipped* kept = 2 * count > kOnStack ? heap.items : onStack;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float* a = positions + 3 * i;
        const float* b = positions + 3 * ((i + 1) % count);
        if (pass.kept(a[2])) {
            Clipped& c = kept[n++];
            std::memcpy(c.p, a, sizeof c.p);
            const ZvStatus status = direction(data, c.p, c.l);
            if (status != 0) return status;
        }
        if (pass.kept(a[2]) != pass.kept(b[2]) && a[2] != b[2]) {
            const float t = (nearZ - a[2]) / (b[2] - a[2]);
            Clipped& c = kept[n++];
            for (int k = 0; k < 3; ++k)
                c.p[k] = a[k] + t * (b[k] - a[k]);
            c.p[2] = nearZ;
            const ZvStatus status = direction(data, c.p, c.l);
            if (status != 0) return status;
        }
    }
    if (n < 3) return 0;
    bool any = false, all = true;
    for (int32_t i = 0; i < n; ++i) {
        const bool c = pass.carried(kept[i].l);
        any = any || c;
        all = all && c;
    }
    if (!any) return 0;
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Clipped& a = kept[i];
        const Clipped& b = kept[(i + 1) % n];
        const bool ca = pass.carried(a.l);
        const bool cb = pass.carried(b.l);
        if (ca) {
            if (m >= room) return NO_MEMORY;
            projectToPlane(a.p, a.l, nearZ, out + 3 * m++);
        }
        if (!all && ca != cb) {
            if (m >= room) return NO_MEMORY;
            const ZvStatus status = ca ? bisectToPlane(pass, a, b, out + 3 * m)
                                       : bisectToPlane(pass, b, a, out + 3 * m);
            if (status != 0) return status;
            ++m;
        }
    }
    float s = 0.0f;
    for (int32_t k = 0; k < m; ++k) {
        const float* p = out + 3 * k;
        const float* q = out + 3 * ((k + 1) % m);
        s += (p[0] - q[0]) * (q[1] + p[1]);
    }
    normal[2] = forward ? s : -s;
    *made = m;
    return 0;
}
