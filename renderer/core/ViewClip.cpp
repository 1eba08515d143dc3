// Axis-by-axis clipping of attributed polygons and lines.
#include "renderer/core/ViewClip.h"

#include <cstring>

#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Vertex classes against one axis's limits (inclusive).
constexpr unsigned char kBelow = 1;
constexpr unsigned char kInside = 2;
constexpr unsigned char kAbove = 4;

// Polygons up to this many vertices keep their classes on the stack.
constexpr int32_t kStackClasses = 512;

// Output buffers grow by this many vertices.
constexpr int32_t kGrowVertices = 6;

// Line end points of up to this many floats are saved on the stack.
constexpr int32_t kStackFloats = 64;

// The first float that the perspective clip interpolates in a
// perspective-correct way.
constexpr int32_t kFirstPerspectiveFloat = 5;

// One axis of the clip with what its interpolation needs.
struct AxisClip {
    const ViewBox* viewBox;
    int32_t axis; // 0 x, 1 y, 2 depth
    float lo;
    float hi;
    bool perspective; // a screen-space axis of a perspective projection
    int32_t fpv;
    int32_t blockFirst; // the pre-scaled uv and colour block
    int32_t blockCount;
};

AxisClip makeClip(const ViewBox* vb, int32_t axis, int32_t fpv, int32_t layout) {
    AxisClip c;
    c.viewBox = vb;
    c.axis = axis;
    c.lo = vb->lo[axis];
    c.hi = vb->hi[axis];
    c.perspective = axis < 2 && vb->projection == PROJ_PERSPECTIVE;
    c.fpv = fpv;
    attributeBlock(layout, &c.blockFirst, &c.blockCount);
    return c;
}

unsigned char classify(float v, const AxisClip& c) {
    if (v < c.lo) return kBelow;
    if (v > c.hi) return kAbove;
    return kInside;
}

// The point where edge a-b meets the limit. The output may be a or b: each
// float is read at both ends before it is written, and the depths that the
// perspective step needs are read first.
void intersect(const float* a, const float* b, float limit, const AxisClip& c, float* out) {
    const int32_t ax = c.axis;
    const float t = (limit - a[ax]) / (b[ax] - a[ax]);
    float invZa = 0.0f, invZb = 0.0f, zNew = 0.0f;
    if (c.perspective) {
        const float sz = c.viewBox->scale[2];
        const float oz = c.viewBox->offset[2];
        invZa = (a[2] - oz) / sz;
        invZb = (b[2] - oz) / sz;
        const float depth = a[2] == b[2] ? a[2] : a[2] + t * (b[2] - a[2]);
        zNew = sz / (depth - oz);
    }
    for (int32_t i = 0; i < c.fpv; ++i) {
        const float va = a[i], vb = b[i];
        float v;
        if (i == ax)
            v = limit;
        else if (va == vb)
            v = va;
        else if (c.perspective && i >= kFirstPerspectiveFloat &&
                 (i < c.blockFirst || i >= c.blockFirst + c.blockCount)) {
            const float pa = va * invZa;
            v = (pa + t * (vb * invZb - pa)) * zNew;
        } else
            v = va + t * (vb - va);
        out[i] = v;
    }
}

size_t vertexBytes(int32_t fpv, int32_t n) {
    return static_cast<size_t>(fpv) * static_cast<size_t>(n) * sizeof(float);
}

void dropPolygon(float** verts, int32_t* count) {
    freeBytes(*verts);
    *verts = nullptr;
    *count = 0;
}

// A growing output polygon.
struct OutPoly {
    float* data = nullptr;
    int32_t cap = 0;
    int32_t n = 0;

    // Room for one more vertex; null when the buffer cannot grow.
    float* next(int32_t fpv) {
        if (n == cap) {
            void* grown = data == nullptr
                              ? allocBytes(vertexBytes(fpv, kGrowVertices))
                              : reallocBytes(data, vertexBytes(fpv, cap + kGrowVertices));
            if (grown == nullptr) return nullptr;
            data = static_cast<float*>(grown);
            cap += kGrowVertices;
        }
        return data + static_cast<size_t>(n++) * fpv;
    }
};

// Clips an open loop of vertices (no closing repeat) on one axis. The loop
// may shrink to nothing, in which case its buffer is freed.
ZvStatus clipLoop(float** verts, int32_t* count, const AxisClip& c) {
    const int32_t n = *count;
    const int32_t fpv = c.fpv;
    const float* v = *verts;

    unsigned char stackClasses[kStackClasses];
    unsigned char* cls = stackClasses;
    if (n > kStackClasses) {
        cls = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(n)));
        if (cls == nullptr) return NO_MEMORY;
    }
    unsigned char any = 0;
    for (int32_t i = 0; i < n; ++i) {
        cls[i] = classify(v[static_cast<size_t>(i) * fpv + c.axis], c);
        any |= cls[i];
    }
    auto releaseClasses = [&] {
        if (cls != stackClasses) freeBytes(cls);
    };
    if (any == kInside) {
        releaseClasses();
        return 0;
    }
    if (any == kBelow || any == kAbove) {
        releaseClasses();
        dropPolygon(verts, count);
        return 0;
    }

    OutPoly out;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = i + 1 == n ? 0 : i + 1;
        const float* a = v + static_cast<size_t>(i) * fpv;
        const float* b = v + static_cast<size_t>(j) * fpv;
        const unsigned char ca = cls[i], cb = cls[j];
        // The limits crossed from a's class to b's, in walk order.
        float limits[2];
        int32_t crossings = 0;
        if (ca != cb) {
            if (ca == kBelow) {
                limits[crossings++] = c.lo;
                if (cb == kAbove) limits[crossings++] = c.hi;
            } else if (ca == kAbove) {
                limits[crossings++] = c.hi;
                if (cb == kBelow) limits[crossings++] = c.lo;
            } else {
                limits[crossings++] = cb == kBelow ? c.lo : c.hi;
            }
        }
        for (int32_t k = -1; k < crossings; ++k) {
            if (k < 0 && ca != kInside) continue;
            float* slot = out.next(fpv);
            if (slot == nullptr) {
                freeBytes(out.data);
                releaseClasses();
                return NO_MEMORY;
            }
            if (k < 0)
                std::memcpy(slot, a, vertexBytes(fpv, 1));
            else
                intersect(a, b, limits[k], c, slot);
        }
    }
    releaseClasses();
    if (out.n > 2) {
        freeBytes(*verts);
        *verts = out.data;
        *count = out.n;
    } else {
        freeBytes(out.data);
        dropPolygon(verts, count);
    }
    return 0;
}

// Whether the last vertex repeats the first bit for bit.
bool isClosed(const float* v, int32_t n, int32_t fpv) {
    return n >= 2 && std::memcmp(v, v + static_cast<size_t>(n - 1) * fpv, vertexBytes(fpv, 1)) == 0;
}

// Appends the closing repeat, growing the buffer when it has no room.
ZvStatus closeLoop(float** verts, int32_t* count, int32_t fpv) {
    const int32_t n = *count;
    const size_t needed = vertexBytes(fpv, n + 1);
    if (countedSize(*verts) < needed) {
        void* grown = reallocBytes(*verts, needed);
        if (grown == nullptr) return NO_MEMORY;
        *verts = static_cast<float*>(grown);
    }
    std::memcpy(*verts + static_cast<size_t>(n) * fpv, *verts, vertexBytes(fpv, 1));
    *count = n + 1;
    return 0;
}

ZvStatus clipPolygon(const ViewBox* vb, float** verts, int32_t* count, int32_t fpv, int32_t layout,
                     bool project) {
    if (fpv < 3) return INVALID_ARGUMENT;
    if (*verts == nullptr || *count <= 0) {
        dropPolygon(verts, count);
        return 0;
    }
    if (isClosed(*verts, *count, fpv)) --*count;
    if (*count < 3) {
        dropPolygon(verts, count);
        return 0;
    }
    ZvStatus status = clipLoop(verts, count, makeClip(vb, 2, fpv, layout));
    if (status != 0 || *count == 0) return status;
    if (project) {
        for (int32_t i = 0; i < *count; ++i)
            divideByW(*verts + static_cast<size_t>(i) * fpv, layout, vb);
        status = clipLoop(verts, count, makeClip(vb, 1, fpv, layout));
        if (status != 0 || *count == 0) return status;
        status = clipLoop(verts, count, makeClip(vb, 0, fpv, layout));
        if (status != 0 || *count == 0) return status;
    }
    return closeLoop(verts, count, fpv);
}

// One axis of the line clip; false when the segment lies wholly beyond a limit.
bool clipSegment(float* a, float* b, const AxisClip& c, float* saved) {
    const unsigned char ca = classify(a[c.axis], c);
    const unsigned char cb = classify(b[c.axis], c);
    if (ca == cb) return ca == kInside;
    const float limitA = ca == kBelow ? c.lo : c.hi;
    const float limitB = cb == kBelow ? c.lo : c.hi;
    if (ca != kInside && cb != kInside) {
        std::memcpy(saved, a, vertexBytes(c.fpv, 1));
        intersect(a, b, limitA, c, a);
        intersect(saved, b, limitB, c, b);
    } else if (ca != kInside) {
        intersect(a, b, limitA, c, a);
    } else {
        intersect(a, b, limitB, c, b);
    }
    return true;
}

} // namespace

ZvStatus clipPolyToView(const ViewBox* viewBox, float** vertices, int32_t* count,
                        int32_t floatsPerVertex, int32_t layout) {
    return clipPolygon(viewBox, vertices, count, floatsPerVertex, layout, true);
}

ZvStatus clipPolyToDepth(const ViewBox* viewBox, float** vertices, int32_t* count,
                         int32_t floatsPerVertex, int32_t layout) {
    return clipPolygon(viewBox, vertices, count, floatsPerVertex, layout, false);
}

// Both ends are clipped from the original segment, so the second end's
// intersection is taken against the first end as it was.
ZvStatus clipLineToView(const ViewBox* viewBox, float* first, float* second, int32_t* result,
                        int32_t floatsPerVertex, int32_t layout) {
    *result = 0;
    if (floatsPerVertex < 3) return INVALID_ARGUMENT;
    float stackSaved[kStackFloats];
    float* saved = stackSaved;
    if (floatsPerVertex > kStackFloats) {
        saved = static_cast<float*>(allocBytes(vertexBytes(floatsPerVertex, 1)));
        if (saved == nullptr) return NO_MEMORY;
    }
    bool kept = clipSegment(first, second, makeClip(viewBox, 2, floatsPerVertex, layout), saved);
    if (kept) {
        divideByW(first, layout, viewBox);
        divideByW(second, layout, viewBox);
        kept = clipSegment(first, second, makeClip(viewBox, 1, floatsPerVertex, layout), saved) &&
               clipSegment(first, second, makeClip(viewBox, 0, floatsPerVertex, layout), saved);
    }
    if (saved != stackSaved) freeBytes(saved);
    if (kept) *result = 2;
    return 0;
}
